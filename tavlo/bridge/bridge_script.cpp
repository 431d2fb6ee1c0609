#include "tavlo/bridge/bridge_script.h"

#include "tavlo/bridge/bridge_names.h"

#include <QWebEngineScript>

namespace tavlo::bridge {
namespace {

// Everything the script uses later is taken at document creation, before
// any script of the page runs, so a page cannot redirect the calls.
const char kSource[] = R"JS((function () {
  'use strict';
  var W = window;
  var own = Object.prototype.hasOwnProperty;
  if (own.call(W, '@QUERY@')) return;
  var XHR = W.XMLHttpRequest, xopen = XHR.prototype.open, xsend = XHR.prototype.send;
  var enc = W.encodeURIComponent, stringify = JSON.stringify, parse = JSON.parse;
  var define = Object.defineProperty, Err = W.Error, loc = W.location, doc = W.document;
  var call = Function.prototype.call, apply = Function.prototype.apply, setTimeout = W.setTimeout;
  var INVALID = '@INVALID@';
  var ctx = '';

  function send(endpoint, params, done) {
    var q = 'c=' + enc(ctx) + '&u=' + enc(String(loc.href));
    for (var i = 0; i < params.length; i++) q += '&' + params[i][0] + '=' + enc(params[i][1]);
    var x = new XHR();
    xopen.call(x, 'GET', '@SCHEME@:' + endpoint + '?' + q, !!done);
    if (done) {
      x.onload = function () { var r = null; try { r = parse(x.responseText); } catch (e) {} done(r); };
      x.onerror = function () { done(null); };
    }
    try { xsend.call(x); } catch (e) { return null; }
    if (done) return null;
    if (x.status !== 200) return null;
    try { return parse(x.responseText); } catch (e) { return null; }
  }

  var info = send('@INIT@', []);
  if (!info || typeof info.c !== 'string') return;
  ctx = info.c;

  function put(name, value, attrs) {
    try {
      define(W, name, { value: value, writable: !(attrs & 1), enumerable: !(attrs & 2), configurable: !(attrs & 4) });
    } catch (e) {}
  }

  // The query router.
  var nextId = 1, pending = Object.create(null);
  function isFn(f) { return typeof f === 'function'; }
  function query(o) {
    if (arguments.length !== 1 || !o || typeof o !== 'object' || typeof o.request !== 'string'
        || (o.onSuccess !== undefined && !isFn(o.onSuccess)) || (o.onFailure !== undefined && !isFn(o.onFailure))
        || (o.persistent !== undefined && typeof o.persistent !== 'boolean'))
      throw new Err(INVALID);
    var id = nextId++;
    var entry = { ok: o.onSuccess, fail: o.onFailure, persistent: o.persistent === true };
    pending[id] = entry;
    send('@QUERYEP@', [['r', o.request]], function (r) {
      if (pending[id] !== entry) return;
      if (!entry.persistent) delete pending[id];
      if (r && typeof r.s === 'string') { if (entry.ok) call.call(entry.ok, W, r.s); }
      else if (entry.fail) {
        var f = r && r.f ? r.f : [@NOTHANDLED@, '@NOTHANDLEDMSG@'];
        call.call(entry.fail, W, f[0], f[1]);
      }
    });
    return id;
  }
  function cancel(id) {
    if (arguments.length === 0) { var any = false; for (var k in pending) { delete pending[k]; any = true; } return any; }
    if (typeof id !== 'number' || !pending[id]) return false;
    delete pending[id];
    return true;
  }
  put('@QUERY@', query, 7);
  put('@CANCEL@', cancel, 7);

  function encodeArgs(args) {
    var out = [];
    for (var i = 0; i < args.length; i++) {
      var v = args[i], t = typeof v;
      if (t === 'string') out[i] = ['s', v];
      else if (t === 'number') out[i] = isFinite(v) ? ['n', v] : ['x'];
      else if (t === 'boolean') out[i] = ['b', v];
      else out[i] = ['x'];
    }
    return stringify(out);
  }
  function makeFunction(name) {
    var f = function () {
      var r = send('@CALL@', [['n', name], ['a', encodeArgs(arguments)]]);
      if (!r) throw new Err(INVALID);
      if (typeof r.e === 'string') throw new Err(r.e);
      if (typeof r.q === 'string') {
        query({ request: r.q, onSuccess: function (response) {}, onFailure: function (error_code, error_message) {} });
        return undefined;
      }
      return own.call(r, 'r') ? r.r : undefined;
    };
    try { define(f, 'name', { value: name }); } catch (e) {}
    return f;
  }
  var i;
  for (i = 0; i < info.values.length; i++) put(info.values[i][0], info.values[i][1], info.values[i][2]);
  for (i = 0; i < info.functions.length; i++) put(info.functions[i][0], makeFunction(info.functions[i][0]), info.functions[i][1]);

  // Private schemes go to the browser, which starts their program; the
  // address is handed over as the page wrote it.
  var schemeRe = new RegExp('^[\\s]*(' + info.schemes.join('|') + ')', 'i');
  function isPrivate(url) { return typeof url === 'string' && schemeRe.test(url); }
  function launch(url) { send('@NAVIGATE@', [['t', url.replace(/^\s+|\s+$/g, '')]]); }
  W.addEventListener('click', function (e) {
    if (e.defaultPrevented || !e.target || !e.target.closest) return;
    var a = e.target.closest('a[href],area[href]');
    if (!a) return;
    var raw = a.getAttribute('href');
    if (isPrivate(raw)) { e.preventDefault(); launch(raw); }
  }, false);
  if (W.navigation && W.navigation.addEventListener) {
    W.navigation.addEventListener('navigate', function (e) {
      if (e.cancelable && e.destination && isPrivate(e.destination.url)) { e.preventDefault(); launch(e.destination.url); }
    });
  }
  // A frame pointed at a private scheme by script (the usual way of
  // starting a program from a hidden frame) hands the address over too.
  var frameProto = W.HTMLIFrameElement && W.HTMLIFrameElement.prototype;
  var srcDesc = frameProto && Object.getOwnPropertyDescriptor(frameProto, 'src');
  if (srcDesc && srcDesc.set) {
    define(frameProto, 'src', {
      get: srcDesc.get,
      set: function (v) { var t = String(v); if (isPrivate(t)) { launch(t); return; } call.call(srcDesc.set, this, v); },
      enumerable: srcDesc.enumerable, configurable: true
    });
  }
  var setAttr = W.Element && W.Element.prototype.setAttribute;
  if (setAttr) {
    W.Element.prototype.setAttribute = function setAttribute(name, value) {
      if (frameProto && frameProto.isPrototypeOf(this) && String(name).toLowerCase() === 'src' && isPrivate(String(value))) {
        launch(String(value));
        return undefined;
      }
      return apply.call(setAttr, this, arguments);
    };
  }
  var wopen = W.open;
  W.open = function open(url) {
    if (isPrivate(url)) { launch(url); return null; }
    return apply.call(wopen, W, arguments);
  };

  // Whether an editable field has the focus; sent when it changes.
  var lastEditable = false;
  function editable(el) {
    if (!el || el === doc.body || el === doc.documentElement) return false;
    if (el.isContentEditable) return true;
    var tag = el.tagName;
    if (tag === 'TEXTAREA') return !el.readOnly && !el.disabled;
    if (tag === 'INPUT')
      return !el.readOnly && !el.disabled
        && !/^(button|submit|reset|checkbox|radio|file|image|hidden|range|color)$/i.test(el.type);
    return false;
  }
  function focusChanged() {
    var now = editable(doc.activeElement);
    if (now === lastEditable) return;
    lastEditable = now;
    send('@FOCUS@', [['e', now ? '1' : '0']], function () {});
  }
  W.addEventListener('focusin', focusChanged, true);
  W.addEventListener('focusout', function () { setTimeout(focusChanged, 0); }, true);
})();
)JS";

}  // namespace

QString bridgeScriptSource()
{
    QString s = QString::fromUtf8(kSource);
    s.replace(QLatin1String("@SCHEME@"), QLatin1String(kBridgeScheme));
    s.replace(QLatin1String("@INIT@"), QLatin1String(kEndpointInit));
    s.replace(QLatin1String("@CALL@"), QLatin1String(kEndpointCall));
    s.replace(QLatin1String("@QUERYEP@"), QLatin1String(kEndpointQuery));
    s.replace(QLatin1String("@NAVIGATE@"), QLatin1String(kEndpointNavigate));
    s.replace(QLatin1String("@FOCUS@"), QLatin1String(kEndpointFocus));
    s.replace(QLatin1String("@QUERY@"), QLatin1String(kQueryFunction));
    s.replace(QLatin1String("@CANCEL@"), QLatin1String(kQueryCancelFunction));
    s.replace(QLatin1String("@INVALID@"), QLatin1String(kInvalidParameters));
    s.replace(QLatin1String("@NOTHANDLEDMSG@"), QLatin1String(kQueryNotHandledMessage));
    s.replace(QLatin1String("@NOTHANDLED@"), QString::number(kQueryNotHandledCode));
    return s;
}

QWebEngineScript bridgeScript()
{
    QWebEngineScript script;
    script.setName(QStringLiteral("tavlo-page-functions"));
    script.setSourceCode(bridgeScriptSource());
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    return script;
}

}  // namespace tavlo::bridge

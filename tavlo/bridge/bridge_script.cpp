/*
 * Turns one JavaScript template and a configuration into the user script that gives pages their
 * vesk_ functions. bridgeScriptSource fills the template's markers with the constants of
 * bridge_names.h and the configuration, and bridgeScript wraps the text for injection into top and
 * sub frames. In a frame the script works out from its origin and address which function groups it
 * gets, then defines them on window; calls reach the browser as synchronous requests to the
 * private scheme, while queries are asynchronous and wait in a pending table. It also catches
 * private addresses in clicks, navigations and frames, and reports focus changes.
 */
#include "tavlo/bridge/bridge_script.h"

#include "tavlo/bridge/bridge_names.h"

#include <QWebEngineScript>

namespace tavlo::bridge {
namespace {

// Everything the script uses later is taken at document creation, before
// any script of the page runs, so a page cannot redirect the calls.
//
// CFG: {domain, schemes: [...], values: [[name, value, attrs]],
//       functions: [[name, attrs, group]], lazy: [[name, attrs]]}
// group: 0 every frame, 1 the academy's frames, 2 trusted frames, 3 the
// academy's https frames (which launch without a gesture).
const char kSource[] = R"JS((function (CFG) {
  'use strict';
  var W = window;
  var own = Object.prototype.hasOwnProperty;
  if (own.call(W, '@QUERY@')) return;
  var loc = W.location;
  // The engine's own error pages are no documents of any site.
  if (String(loc.protocol) === 'chrome-error:') return;
  var XHR = W.XMLHttpRequest, xopen = XHR.prototype.open, xsend = XHR.prototype.send;
  var enc = W.encodeURIComponent, stringify = JSON.stringify, parse = JSON.parse;
  var define = Object.defineProperty, Err = W.Error, doc = W.document, URLc = W.URL;
  var call = Function.prototype.call, apply = Function.prototype.apply, setTimeout = W.setTimeout;
  var con = W.console, cdebug = con.debug, wopen = W.open, isFinite = W.isFinite;
  var act = W.navigator.userActivation;
  var actActive = act && Object.getOwnPropertyDescriptor(Object.getPrototypeOf(act), 'isActive');
  var INVALID = '@INVALID@';
  var href = String(loc.href), origin = String(W.origin);

  // Which groups this frame gets, by the rules the browser applies again to
  // every call (on the request's origin, which the page cannot forge).
  function parsed(u, schemes) {
    var p;
    try { p = new URLc(u); } catch (e) { return null; }
    return schemes.indexOf(p.protocol) < 0 ? null : p;
  }
  function below(host, domain) { return host.length > domain.length + 1 && host.slice(-domain.length - 1) === '.' + domain; }
  function isAcademy(u) {
    var p = parsed(u, ['http:', 'https:']), d = CFG.domain;
    if (!p || d === '') return false;
    var h = p.hostname.toLowerCase();
    return h === d || below(h, d);
  }
  function isTrusted(u) {
    var p = parsed(u, ['https:']), d = CFG.domain;
    if (!p || d === '' || p.port !== '') return false;
    var h = p.hostname.toLowerCase();
    return below(h, d) && h.length - d.length - 1 <= 15;
  }
  var academy = isAcademy(origin) && isAcademy(href);
  function isSecure(u) { return parsed(u, ['https:']) !== null; }
  var launching = academy && isSecure(origin) && isSecure(href);
  var trusted = isTrusted(origin) && isTrusted(href);

  var frameParam = '?u=' + enc(href);
  function send(endpoint, params, done) {
    var q = frameParam;
    for (var i = 0; i < params.length; i++) q += '&' + params[i][0] + '=' + enc(params[i][1]);
    var x = new XHR();
    call.call(xopen, x, 'GET', '@SCHEME@:' + endpoint + q, !!done);
    if (done) {
      x.onload = function () { var r = null; try { r = parse(x.responseText); } catch (e) {} done(r); };
      x.onerror = function () { done(null); };
    }
    try { call.call(xsend, x); } catch (e) { return null; }
    if (done) return null;
    if (x.status !== 200) return null;
    try { return parse(x.responseText); } catch (e) { return null; }
  }
  // A message to this frame's own tab.
  function tell(message, argument) { try { call.call(cdebug, con, message + ' ' + argument); } catch (e) {} }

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
      if (r && typeof r.k === 'string') tell('@QUITMSG@', r.k);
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

  // The page functions. vesk_Initialize asks the browser once whether this
  // frame is trusted; the trusted group then works in this context only.
  var initialised = false, trustSaid = null;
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
  function ask(name, args) {
    var r = send('@CALL@', [['n', name], ['a', encodeArgs(args)]]);
    if (!r) throw new Err(INVALID);
    if (typeof r.t === 'boolean') trustSaid = r.t;
    if (typeof r.e === 'string') throw new Err(r.e);
    return r;
  }
  function makeFunction(name, group) {
    var f;
    if (name === '@INITIALIZE@') {
      f = function () {
        if (arguments.length !== 0) throw new Err(INVALID);
        if (trusted && trustSaid === null) ask(name, arguments);
        if (trusted && trustSaid === true) initialised = true;
        return true;
      };
    } else {
      f = function () {
        if (group === 2 && !initialised) throw new Err(INVALID);
        var r = ask(name, arguments);
        if (typeof r.q === 'string') {
          query({ request: r.q, onSuccess: function (response) {}, onFailure: function (error_code, error_message) {} });
          return undefined;
        }
        return own.call(r, 'r') ? r.r : undefined;
      };
    }
    try { define(f, 'name', { value: name }); } catch (e) {}
    return f;
  }
  // A value for trusted frames is read from the browser when first read,
  // then kept as a plain value.
  function putLazy(name, attrs) {
    try {
      define(W, name, {
        get: function () {
          var r = send('@VALUE@', [['n', name]]);
          if (!r || !own.call(r, 'r')) return undefined;
          put(name, r.r, attrs);
          return r.r;
        },
        enumerable: !(attrs & 2), configurable: true
      });
    } catch (e) {}
  }
  function granted(group) { return group === 0 || (group === 1 && academy) || (group === 2 && trusted) || (group === 3 && launching); }
  var i;
  for (i = 0; i < CFG.values.length; i++) put(CFG.values[i][0], CFG.values[i][1], CFG.values[i][2]);
  for (i = 0; i < CFG.functions.length; i++) {
    var fn = CFG.functions[i];
    if (granted(fn[2])) put(fn[0], makeFunction(fn[0], fn[2]), fn[1]);
  }
  if (trusted) for (i = 0; i < CFG.lazy.length; i++) putLazy(CFG.lazy[i][0], CFG.lazy[i][1]);

  // Private schemes go to the browser, which starts their program; the
  // address is handed over as the page wrote it. A frame of the academy's
  // https pages hands it over directly. Any other frame needs a user
  // gesture in itself, and then points its top window at the hand-over
  // address: the engine lets a frame do that only after a gesture in it
  // (outside the academy) and only as it lets it navigate its top window at
  // all (a frame of another site after a gesture, a sandboxed one only with
  // the sandbox flag for it), and failing that opens it as a window where
  // its sandbox allows pop-ups. The browser checks all of it again.
  var schemeRe = new RegExp('^[\\s]*(' + CFG.schemes.join('|') + ')', 'i');
  function isPrivate(url) { return typeof url === 'string' && schemeRe.test(url); }
  function gesture() { try { return !!(actActive && call.call(actActive.get, act)); } catch (e) { return false; } }
  function launch(url) {
    url = url.replace(/^\s+|\s+$/g, '');
    if (launching) {
      var r = send('@LAUNCH@', [['t', url]]);
      if (r && r.r === true) return;
    }
    if (!gesture()) return;
    var handOver = '@HANDOVER@:?t=' + enc(url);
    try { W.top.location.href = handOver; return; } catch (e) {}
    try { call.call(wopen, W, handOver); } catch (e) {}
  }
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
  // A frame made from markup (the parser's, or written into the page)
  // with a private address: the engine withholds its navigation, so the
  // address is handed over here like one given to a frame by script.
  var Observer = W.MutationObserver, getAttr = W.Element && W.Element.prototype.getAttribute;
  var frameTags = /^(IFRAME|FRAME)$/;
  function framesIn(node) {
    if (!node || node.nodeType !== 1) return;
    if (frameTags.test(node.tagName)) { var u = call.call(getAttr, node, 'src'); if (isPrivate(u)) launch(u); }
    if (node.firstElementChild) {
      var inner = node.getElementsByTagName('*');
      for (var k = 0; k < inner.length; k++) if (frameTags.test(inner[k].tagName)) framesIn(inner[k]);
    }
  }
  if (Observer && getAttr) {
    try {
      new Observer(function (records) {
        for (var r = 0; r < records.length; r++)
          for (var n = 0; n < records[r].addedNodes.length; n++) framesIn(records[r].addedNodes[n]);
      }).observe(doc, { childList: true, subtree: true });
    } catch (e) {}
  }
  W.open = function open(url) {
    if (isPrivate(url)) { launch(url); return null; }
    return apply.call(wopen, W, arguments);
  };

  // Whether an editable field has the focus; the tab hears of each change.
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
    tell('@FOCUSMSG@', now ? '1' : '0');
  }
  W.addEventListener('focusin', focusChanged, true);
  W.addEventListener('focusout', function () { setTimeout(focusChanged, 0); }, true);
})(@CONFIG@);
)JS";

}  // namespace

// The markers are replaced as plain text with no escaping, and nearly all stand inside
// single-quoted JavaScript literals, so a constant holding a quote or a backslash would break the
// whole script. config is pasted as the argument of the outer function and has to be a JavaScript
// expression such as a JSON object; if it is empty, CFG is undefined and the script stops at its
// first isAcademy call, before it defines a page function.
QString bridgeScriptSource(const QByteArray &config)
{
    // A fresh copy for each call, so the markers in kSource stay in place for the next
    // configuration.
    QString s = QString::fromUtf8(kSource);
    // send puts this before the endpoint with only a colon between, which fits the Path syntax the
    // scheme is registered with. vesk_LoadToken() asks for
    // tavlo-bridge:call?u=<address>&n=vesk_LoadToken&a=%5B%5D, the last part being an empty
    // argument list. The u parameter is built once from the address the document had when the
    // script ran.
    s.replace(QLatin1String("@SCHEME@"), QLatin1String(kBridgeScheme));
    // Used by ask, which blocks until the answer is there because a page function has to return
    // its result directly. In the answer e is an exception text to throw, r the result, q a
    // request to pass on to the query router and t whether the frame is trusted. A status other
    // than 200 or unreadable JSON counts as no answer and throws.
    s.replace(QLatin1String("@CALL@"), QLatin1String(kEndpointCall));
    // Used by the getter that putLazy defines. A successful read replaces the getter with a plain
    // property, which works only because the getter is configurable; after a failed read the
    // getter stays, returns undefined and asks again at the next read.
    s.replace(QLatin1String("@VALUE@"), QLatin1String(kEndpointValue));
    // The one endpoint called with a callback, which makes send open the request asynchronously. A
    // network error or unreadable answer arrives as null and ends in onFailure with the default
    // code and message.
    s.replace(QLatin1String("@QUERYEP@"), QLatin1String(kEndpointQuery));
    // Asked only by frames whose origin and address are both https in the academy's domain. An
    // answer other than r === true does not end the attempt: launch goes on to the gesture check
    // and the hand-over address.
    s.replace(QLatin1String("@LAUNCH@"), QLatin1String(kEndpointLaunch));
    s.replace(QLatin1String("@HANDOVER@"), QLatin1String(kHandOverScheme));
    // Fills two places, the property the script defines and the test at its top that returns when
    // window already has it. Both need the same name, or a second run in the same window would
    // wrap open, setAttribute and the frame src setter again.
    s.replace(QLatin1String("@QUERY@"), QLatin1String(kQueryFunction));
    // Cancelling removes the pending entry, so a late answer finds no entry and calls no callback;
    // the request itself is not called back. Without arguments all pending queries go, and the
    // result tells whether there were any.
    s.replace(QLatin1String("@CANCEL@"), QLatin1String(kQueryCancelFunction));
    // Compared with the function names in the configuration to pick the special body in
    // makeFunction. Under another name the function would get the general body, initialised would
    // stay false and each trusted function would throw. The special body returns true in untrusted
    // frames too, without asking the browser, and skips the question when an earlier answer has
    // already set trustSaid.
    s.replace(QLatin1String("@INITIALIZE@"), QLatin1String(kInitialize));
    // Thrown for malformed query or vesk_Initialize arguments, but also when a trusted function is
    // called before vesk_Initialize has succeeded and when the browser gives no usable answer.
    s.replace(QLatin1String("@INVALID@"), QLatin1String(kInvalidParameters));
    s.replace(QLatin1String("@NOTHANDLEDMSG@"), QLatin1String(kQueryNotHandledMessage));
    // This marker stands outside quotes, so the number becomes a numeric literal and onFailure
    // receives -1 as a number, not as text.
    s.replace(QLatin1String("@NOTHANDLED@"), QString::number(kQueryNotHandledCode));
    // Sent only when the state differs from the last one, which starts as not editable, so the
    // first message carries 1. The check after focusout is delayed by a zero timeout: moving from
    // one text field to another then finds the new field focused and sends nothing.
    s.replace(QLatin1String("@FOCUSMSG@"), QLatin1String(kFocusedNodeChangedMessage));
    // Sent with the ticket k before the pending entry is looked up, so the tab hears of a granted
    // quit even if the page has cancelled the query meanwhile.
    s.replace(QLatin1String("@QUITMSG@"), QLatin1String(kRequestQuitMessage));
    // Last: the configuration's own texts are not searched for markers.
    s.replace(QLatin1String("@CONFIG@"), QString::fromUtf8(config));
    // A marker added to kSource needs its own replacement above. A quoted one left over would
    // still parse and pass unnoticed as an ordinary string.
    return s;
}

// The configuration becomes part of the source text, so changed settings reach pages only through
// a newly built script. The returned object does nothing until it is inserted into a script
// collection.
QWebEngineScript bridgeScript(const QByteArray &config)
{
    QWebEngineScript script;
    script.setName(QString::fromLatin1(kScriptName));
    script.setSourceCode(bridgeScriptSource(config));
    // Page scripts may call vesk_ functions from their first inline block, so these must exist by
    // then. The mutation observer also has to watch the document before the parser adds frames, or
    // frames with private addresses in the markup would be missed.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // An isolated world has its own global object: the page would see neither the functions
    // defined on window nor the replaced window.open. The price is that the script shares its
    // built-in objects with the page, hence the references it saves at the start.
    script.setWorldId(QWebEngineScript::MainWorld);
    // Off by default. Each frame runs its own copy and keeps its own initialised, trustSaid and
    // pending, so a frame from another site inside a trusted page gets only group 0, and
    // vesk_Initialize in one frame does not open the trusted group in another.
    script.setRunsOnSubFrames(true);
    return script;
}

}  // namespace tavlo::bridge

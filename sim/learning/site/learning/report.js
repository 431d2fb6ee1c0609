// What a page of the learning site can see of the browser: every vesk_
// property with its attributes, the values, and the calls that have no
// effect outside the page. veskCollect() returns it as a plain object.
(function () {
  "use strict";
  var VALUES = ["vesk_Version", "vesk_VersionName", "vesk_Application", "vesk_SystemVersion",
                "vesk_SystemInfo", "vesk_DeviceId", "vesk_DeviceIdHash"];
  var FUNCTIONS = ["vesk_AutoUpdate", "vesk_Initialize", "vesk_LocalIPAddress", "vesk_StartupBrowser",
                   "vesk_StartupExamination", "vesk_StartupExaminationDirect", "vesk_Quit",
                   "vesk_EncryptData", "vesk_DecryptData", "vesk_SaveToken", "vesk_LoadToken"];

  function describe(name) {
    var d = Object.getOwnPropertyDescriptor(window, name);
    if (!d) return null;
    return { type: typeof d.value, writable: !!d.writable, enumerable: !!d.enumerable,
             configurable: !!d.configurable };
  }

  function attempt(fn) {
    try {
      var v = fn();
      return { value: v === undefined ? null : v, type: typeof v };
    } catch (e) {
      return { error: String(e && e.message !== undefined ? e.message : e) };
    }
  }

  function has(name) { return typeof window[name] === "function"; }

  window.veskCollect = function () {
    var r = { url: location.href, origin: String(self.origin), properties: {}, values: {}, calls: {},
              enumerated: [] };
    VALUES.concat(FUNCTIONS).forEach(function (n) { r.properties[n] = describe(n); });
    VALUES.forEach(function (n) { if (n in window) r.values[n] = window[n]; });
    for (var key in window) if (key.indexOf("vesk_") === 0) r.enumerated.push(key);
    var c = r.calls;
    if (has("vesk_EncryptData")) c.encryptBeforeInitialize = attempt(function () { return vesk_EncryptData("x"); });
    if (has("vesk_Initialize")) {
      c.initializeWithArgument = attempt(function () { return vesk_Initialize("x"); });
      c.initialize = attempt(function () { return vesk_Initialize(); });
    }
    if (has("vesk_EncryptData")) {
      c.encrypt = attempt(function () { return vesk_EncryptData("学习 abc"); });
      if (typeof c.encrypt.value === "string")
        c.decrypt = attempt(function () { return vesk_DecryptData(c.encrypt.value); });
      c.decryptNotBase64 = attempt(function () { return vesk_DecryptData("abc"); });
      c.encryptNumber = attempt(function () { return vesk_EncryptData(5); });
    }
    if (has("vesk_LoadToken")) c.loadToken = attempt(function () { return vesk_LoadToken(); });
    if (has("vesk_LocalIPAddress")) {
      c.localIp = attempt(function () { return vesk_LocalIPAddress(); });
      c.localIp0 = attempt(function () { return vesk_LocalIPAddress(0); });
      c.localIpFraction = attempt(function () { return vesk_LocalIPAddress(1.5); });
      c.localIpFar = attempt(function () { return vesk_LocalIPAddress(1000); });
    }
    if (has("vesk_StartupBrowser"))
      c.startupBrowserOneArgument = attempt(function () { return vesk_StartupBrowser("http://x/"); });
    return r;
  };

  // Puts the report into #report as text and into window.veskReport.
  window.veskShowReport = function () {
    window.veskReport = window.veskCollect();
    var pre = document.getElementById("report");
    if (pre) pre.textContent = JSON.stringify(window.veskReport, null, 1);
    return window.veskReport;
  };
})();

/*
 * Keeps the bridge script as one process-wide string, built on the first call. The script runs in
 * each page and posts events to the editor through window.__JUCE__.backend. It sends uiParamChange
 * whenever the page calls window.onParamChange, and uiJsError for script errors, failed resource
 * loads and unhandled promise rejections. It sends a single uiReady once window.setParam exists,
 * found either by a 50 ms poll or by the page calling window.uiReady.
 */
#include "BridgeScript.h"

const juce::String& bridgeScript()
{
    // The error listener is registered for the capture phase, so a failed script, image or link
    // load, whose error event does not bubble, is still reported with its src or href.
    static const juce::String script (R"JS((function () {
  'use strict';

  function emit(name, payload) {
    window.__JUCE__.backend.emitEvent(name, payload);
  }

  function report(message, source, line) {
    try {
      emit('uiJsError', {
        message: String(message),
        source: source === undefined || source === null ? '' : String(source),
        line: line || 0
      });
    } catch (e) {
      // Nowhere left to report to.
    }
  }

  window.onParamChange = function (path, value) {
    try {
      emit('uiParamChange', { path: path, value: value });
    } catch (e) {
      console.error('HLR native bridge failed:', e);
    }
  };

  // One uiReady per page load: from the first poll that finds the page's host contract, or from
  // the page's own load handler, whichever comes first.
  var readySent = false;
  function announceReady() {
    if (readySent || typeof window.setParam !== 'function') return;
    readySent = true;
    try {
      emit('uiReady', {});
    } catch (e) {
      // The poll has stopped either way; the editor keeps the page's defaults.
    }
  }
  window.uiReady = announceReady;

  var poll = setInterval(function () {
    announceReady();
    if (readySent) clearInterval(poll);
  }, 50);

  window.addEventListener('error', function (ev) {
    var target = ev.target;
    var element = target && target !== window && target instanceof Element ? target : null;
    var source = ev.filename || (element ? element.tagName : '') || '';
    var url = '';
    if (element) {
      if (typeof element.src === 'string' && element.src) url = element.src;
      else if (typeof element.href === 'string' && element.href) url = element.href;
    }
    if (url) {
      report('Failed to load resource: ' + url, source, ev.lineno);
    } else {
      report(ev.message || 'unknown error', source, ev.lineno);
    }
  }, true);

  window.addEventListener('unhandledrejection', function (ev) {
    report('Unhandled promise rejection: ' + String(ev.reason), '', 0);
  });
})();
)JS");
    return script;
}

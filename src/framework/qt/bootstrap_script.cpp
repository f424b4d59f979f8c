/*
 * Builds the script that connects a page to Bridge: Qt's web channel library followed by the
 * launcher's own client. A call from the page becomes a promise filed under a number; the number
 * travels to Bridge::invoke as text and comes back on `replied`, where it finds the promise to
 * settle. Events take the other way, arriving on `emitted` in batches that are handed out to the
 * listeners of each name. Link clicks and title-bar drags use the same invoke path as page code,
 * so they pass the same permission check.
 */
#include "framework/qt/bootstrap_script.h"

#include <QFile>

namespace quarn::framework::qt {

namespace {

// Calls made before the channel opens wait in `queue` and leave in call order: two early ones get
// ids 1 and 2 and are sent as "1" and "2". Number(id) is needed on the answer because a Map does
// not match "1" to the key 1. Each listen wraps its handler anew, so one registered twice runs
// twice and each unlisten removes only its own entry. Array.from fixes the receivers before
// delivery, so handlers may subscribe or unsubscribe meanwhile. An event without listeners is
// dropped. A drag starts at 4 pixels along either axis; 3 on both is still a click.
const char* kClient = R"JS(
(function () {
  'use strict';
  if (window.__QUARN_IPC__) return;
  var pending = new Map();
  var listeners = new Map();
  var queue = [];
  var backend = null;
  var nextId = 1;

  function send(id, command, args) {
    var text;
    try { text = JSON.stringify(args === undefined ? {} : args); } catch (e) { text = '{}'; }
    backend.invoke(String(id), String(command), text);
  }

  var ipc = {
    invoke: function (command, args) {
      return new Promise(function (resolve, reject) {
        var id = nextId++;
        pending.set(id, { resolve: resolve, reject: reject });
        if (backend) send(id, command, args); else queue.push([id, command, args]);
      });
    },
    listen: function (event, handler) {
      var set = listeners.get(event);
      if (!set) { set = new Set(); listeners.set(event, set); }
      var entry = function (payload) { handler(payload); };
      set.add(entry);
      return Promise.resolve(function () { set.delete(entry); });
    }
  };
  Object.defineProperty(window, '__QUARN_IPC__', { value: Object.freeze(ipc), configurable: false, writable: false });

  new QWebChannel(qt.webChannelTransport, function (channel) {
    backend = channel.objects.quarn;
    backend.replied.connect(function (id, ok, json) {
      var key = Number(id);
      var p = pending.get(key);
      if (!p) return;
      pending.delete(key);
      var value = null;
      try { value = JSON.parse(json); } catch (e) { value = json; }
      if (ok) p.resolve(value); else p.reject(value);
    });
    // events come in batches of [name, payload] pairs, in the order they were emitted
    backend.emitted.connect(function (batch) {
      var events = [];
      try { events = JSON.parse(batch); } catch (e) { console.error(e); }
      events.forEach(function (event) {
        var set = listeners.get(event[0]);
        if (!set || set.size === 0) return;
        Array.from(set).forEach(function (h) {
          try { h(event[1]); } catch (e) { console.error(e); }
        });
      });
    });
    queue.splice(0).forEach(function (q) { send(q[0], q[1], q[2]); });
  });

  // Links meant for a new window (target _blank, or Ctrl/Shift held) with a web, mail or
  // telephone address open in the system's handler instead of the page.
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var a = e.target && e.target.closest ? e.target.closest('a') : null;
    if (!a || !a.href) return;
    var base = document.querySelector('base[target]');
    var target = a.target || (base ? base.target : '');
    if (target !== '_blank' && !e.ctrlKey && !e.shiftKey) return;
    var url;
    try { url = new URL(a.href, document.baseURI); } catch (err) { return; }
    if (['http:', 'https:', 'mailto:', 'tel:'].indexOf(url.protocol) < 0) return;
    e.preventDefault();
    ipc.invoke('plugin:opener|open_url', { url: url.href }).catch(function (err) { console.error(err); });
  });

  // Title-bar drag region: a left press directly on an element that carries the attribute, then
  // a move of a few pixels with the button still held, has the shell move the window by the
  // pointer's travel from that press (the shell keeps the press itself, so that what the hand did
  // before the request arrived counts too). The request names its press by the press's point on
  // the screen: when it reaches the shell after the hand has pressed again (a busy page), it is
  // another press's, and moves nothing. A click, a double click (the title bar's own double-click
  // handling maximises) and a press that slips less than that ask for nothing. Any press of a
  // series drags, so the window restored by a double click can be moved at once.
  var dragFrom = null;
  var seriesDragged = false;  // a press of the present series of clicks began a drag
  document.addEventListener('mousedown', function (e) {
    dragFrom = null;
    if (e.button !== 0) return;
    var el = e.target;
    if (!el || !el.hasAttribute || !el.hasAttribute('data-quarn-drag-region')) return;
    e.preventDefault();
    dragFrom = { x: e.screenX, y: e.screenY };
  });
  window.addEventListener('mousemove', function (e) {
    if (!dragFrom) return;
    if (!(e.buttons & 1)) { dragFrom = null; return; }
    if (Math.abs(e.screenX - dragFrom.x) < 4 && Math.abs(e.screenY - dragFrom.y) < 4) return;
    var pressed = dragFrom;
    dragFrom = null;
    seriesDragged = true;
    ipc.invoke('plugin:window|start_dragging', { x: pressed.x, y: pressed.y }).catch(function () {});
  }, true);
  window.addEventListener('mouseup', function () { dragFrom = null; }, true);
  window.addEventListener('blur', function () { dragFrom = null; });
  // A series of presses one of which began a drag is no double click, though the second of two
  // quick drags is pressed on the very point of the moved page where the first began: nothing under
  // the window (the page's framework listens at its root) may take it for one.
  window.addEventListener('mousedown', function (e) {
    if (e.detail <= 1) seriesDragged = false;  // a new series
  }, true);
  window.addEventListener('dblclick', function (e) {
    if (seriesDragged) e.stopImmediatePropagation();
  }, true);
})();
)JS";

}  // namespace

// The result is one self-contained script, so the page needs no script tag of its own for the
// channel library.
QString bootstrap_script() {
  // The path starting with ":/" names a resource built into the Qt WebChannel library, not a file
  // on disk.
  QFile channel_js(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  QString channel;
  if (channel_js.open(QIODevice::ReadOnly)) channel = QString::fromUtf8(channel_js.readAll());
  // The order matters: the client creates a QWebChannel as soon as it runs, so the library that
  // defines it must come first. The line break keeps the client's first line apart from the
  // library's last, which might be a line comment without an ending of its own.
  return channel + QStringLiteral("\n") + QString::fromUtf8(kClient);
}

}  // namespace quarn::framework::qt

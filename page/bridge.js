// window.verandel.invoke(name, args), placed by the window before the page's
// own scripts on every load, with its request key and address written in
// (KEY and PATH below). The window answers in an envelope (see
// page_channel.h): views come as changes from the last view this page
// received, which is kept here and shared by the views built from it, so the
// page only reads the views it is given. Requests go by fetch to the page's
// own scheme: the window then never holds script values of its own, and the
// engine's script runtime stays out of its process.
(function () {
  'use strict';
  if (window.verandel) return;
  var KEY = '%BRIDGE_KEY%';
  var PATH = '%BRIDGE_PATH%';
  var held = { id: 0, view: {} };
  var UNANSWERED = 'Erreur interne : la fenêtre n’a pas répondu à la page. Rechargez la page.';
  function spliced(old, head, tail, items) {
    var list = Array.isArray(old) ? old : [];
    return list.slice(0, head).concat(items, list.slice(list.length - tail));
  }
  function patched(reply) {
    if (reply.base !== held.id) {
      throw 'Erreur interne : la vue reçue ne suit pas la vue affichée. Rechargez la page.';
    }
    var view = {};
    reply.patch.forEach(function (entry) {
      var key = entry[0];
      view[key] = entry.length === 1 ? held.view[key]
        : entry.length === 2 ? entry[1]
        : spliced(held.view[key], entry[1], entry[2], entry[3]);
    });
    return view;
  }
  function opened(text) {
    var reply = JSON.parse(text);
    if ('error' in reply) throw reply.error;
    if ('value' in reply) return reply.value;
    var view = 'patch' in reply ? patched(reply) : reply.view;
    held = { id: reply.id, view: view };
    return view;
  }
  function received(response) {
    if (!response.ok) throw UNANSWERED;
    return response.text();
  }
  function send(name, args) {
    var request = {
      name: String(name),
      args: args === undefined || args === null ? {} : args,
      base: held.id
    };
    var body;
    try { body = JSON.stringify(request); } catch (e) { return Promise.reject(String(e)); }
    return fetch(PATH, {
      method: 'POST', body: body, cache: 'no-store', headers: { 'X-Verandel-Bridge': KEY }
    }).then(received, function () { throw UNANSWERED; }).then(opened);
  }
  // The page's first request is for the workspace: it leaves now, while the
  // page's own files load, and the page's first load_workspace takes its
  // answer, unless another request went before.
  function noArguments(args) {
    if (args === undefined || args === null) return true;
    try { return JSON.stringify(args) === '{}'; } catch (e) { return false; }
  }
  var firstView = send('load_workspace', {});
  firstView.catch(function () {});
  function invoke(name, args) {
    var first = firstView;
    firstView = null;
    if (first && name === 'load_workspace' && noArguments(args)) return first;
    return send(name, args);
  }
  Object.defineProperty(window, 'verandel', {
    value: Object.freeze({ invoke: invoke }), enumerable: false, configurable: false, writable: false
  });
})();

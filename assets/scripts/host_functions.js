// The page functions the desktop host calls. They live in a script world of
// the host's own: the page's scripts can neither see nor replace them, and
// what they read or write never passes through the page's code. The host
// checks the page's origin in the same call (see WebViewController).

function flutterGetLocalStorages(args) {
  var items = [];
  for (var i = 0; i < args.length; i++) {
    var value = window.localStorage.getItem(args[i]);
    if (value === null || value === 'null') value = '';
    items.push({ key: args[i], value: String(value) });
  }
  return items;
}

function flutterSetLocalStorages(args) {
  var keys = [];
  var items = args.items || [];
  for (var i = 0; i < items.length; i++) {
    window.localStorage.setItem(items[i].key, items[i].value);
    keys.push(items[i].key);
  }
  if (args.echo === true) return flutterGetLocalStorages(keys);
}

// Answers true once the notice was shown; the host then opens the privacy
// page itself, since the page's bridge is not in this world.
function flutterMicrophonePermissionDeniedNotification(args) {
  window.dispatchEvent(new Event('onWebViewMicrophonePermissionDenied'));
  var message = args && args.message ? args.message : 'You need to allow microphone permission to use this feature.';
  window.alert(message);
  return true;
}

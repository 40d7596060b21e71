// Results for the engine test instead of the page's own report: kept in
// window.__wptResult, read by the runner; no output drawn into the page.
// The time limits are doubled: six views share two cores, and a page the
// hook makes a little slower must not fail on the clock.
setup({ output: false, timeout_multiplier: 2 });
add_completion_callback(function (tests, status) {
  window.__wptResult = {
    url: location.href,
    status: status.status,
    message: status.message || '',
    tests: tests.map(function (test) {
      return { name: test.name, status: test.status, message: test.message || '' };
    })
  };
});

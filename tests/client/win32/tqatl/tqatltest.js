// The test server from script: creation by ProgID, calls through IDispatch
// with [out, retval] results, and an unknown member's error caught.
function check(ok, what) {
    if (!ok) {
        WScript.Echo("FAILED: " + what);
        WScript.Quit(1);
    }
}

var o = new ActiveXObject("Ostrel.TqAtlTest");
check(o.Add(2, 40) === 42, "Add through IDispatch");
check(o.Echo("caf\u00e9 \u4e2d") === "caf\u00e9 \u4e2d", "Echo keeps the text");
check(o.Echo("") === "", "Echo of the empty text");
check(o.Name === "TqAtlTest", "Name property");

var caught = null;
try {
    o.NoSuchMember(1);
} catch (e) {
    caught = e;
}
check(caught !== null, "unknown member raises an error");
WScript.Echo("unknown member: error " + (caught.number >>> 0).toString(16));

var v1 = new ActiveXObject("Ostrel.TqAtlTest.1");
check(v1.Add(-5, 5) === 0, "creation by the versioned ProgID");
WScript.Echo("tqatl script: all passed");

// The session broker from script: created by ProgID, asked for the
// instant-messaging provider through IDispatch. The provider answers no
// IDispatch of its own, so the script holds it as an opaque object (this
// script host cannot even tell its type) and compares it only.
function check(ok, what) {
    if (!ok) {
        WScript.Echo("FAILED: " + what);
        WScript.Quit(1);
    }
}

var session = new ActiveXObject("Ostrel.QuilletAPI");
var provider = session.GetIMProvider();
check(provider !== null && provider !== undefined, "GetIMProvider answers an object");

var versioned = new ActiveXObject("Ostrel.QuilletAPI.1");
var other = versioned.GetIMProvider();
check(other !== null && other !== undefined, "the versioned ProgID's session answers too");
WScript.Echo("broker script: all passed");

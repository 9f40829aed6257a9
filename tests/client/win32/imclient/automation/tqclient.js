// The client's automation object from script, created by its ProgID: COM
// starts TQCL32.exe for it (started by COM, it signs nobody in), and the
// script drives it, then ends it with Exit.
function check(ok, what) {
    if (!ok) {
        WScript.Echo("FAILED: " + what);
        WScript.Quit(1);
    }
}

var client = new ActiveXObject("Ostrel.QuilletClient");
check(client.GetHWND() != 0, "GetHWND names the main window");
check(client.IsLoggedIn() == 0, "nobody is signed in");
check(client.GetLanguage() == "EN", "the language is English");
check(client.GetActiveTab() == 0, "the contact list is the shown tab");

client.SetSetting("FrameColor", "4660");
check(client.GetSetting("framecolor") == "4660", "a number setting reads back");
client.SetSetting("StartMinimized", "abc");
check(client.GetSetting("StartMinimized") == "0", "a flag that is no number is off");
check(client.GetSetting("NoSuchSetting") == "", "an unknown setting reads empty");
check(client.GetUserDN() == "", "no user DN while signed out");
check(client.GetSelectedContactCount() == 0, "no contact is selected while signed out");
check(client.GetRootFolder() == null, "no contact list while signed out");

var again = new ActiveXObject("Ostrel.QuilletClient.1");
check(again.GetHWND() == client.GetHWND(), "the versioned ProgID reaches the same client");

client.Open();
// Close without its notice, which would wait for an answer: the setting is
// turned off in the registry for the call and back on afterwards.
var shell = new ActiveXObject("WScript.Shell");
var noticeValue = "HKCU\\SOFTWARE\\Ostrel\\Quillet\\ShowCloseMessage";
shell.RegWrite(noticeValue, "0", "REG_SZ");
client.Close();
shell.RegWrite(noticeValue, "1", "REG_SZ");
client.Exit();
WScript.Echo("client script: all passed");

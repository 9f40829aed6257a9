// The settings of the settings store (prefsstore.h), one row each, in the
// order the store keeps them; the one place where a setting's name, type,
// storage and default are written. The store's accessors are made from the
// rows.
//
//   X(type, storage, accessor, name, default, made)
//
//   type     Bool or Int (32-bit int), or String (a text; default L"")
//   storage  Local: a REG_SZ value under the product key in
//            HKEY_CURRENT_USER. Server: a client setting of the signed-in
//            user, with the local value of the same name as a fallback copy
//            while the server holds none; its setter answers whether the
//            value reached the server.
//   accessor GetX and SetX are the store's getter and setter
//   made     Both: getter and setter come from the row; Getter or Setter:
//            only that one, the other is written by hand (prefsstore.h
//            says why); Name: both are written by hand, the row gives the
//            name and default.
//
// The sound events' play flags are in the sound table below; the volatile
// subkey "SortArrangeKey" and the Run value have accessors of their own.
#ifndef PREFSTABLE_H
#define PREFSTABLE_H

#define TQ_PREFS_TABLE(X)                                                                                    \
    X(Bool, Server, AlwaysAccept, L"AlwaysAccept", 0, Both)                                                  \
    X(Bool, Server, AskToSave, L"AskToSave", 1, Both)                                                        \
    X(Bool, Server, Emoticons, L"Emoticons", 1, Both)                                                        \
    X(Bool, Local, Minimized, L"Minimized", 0, Both)                                                         \
    X(String, Local, Language, L"Language", L"", Setter)                                                     \
    X(Bool, Local, WindowsColors, L"Windows Colors", 0, Both)                                                \
    X(String, Local, ContactsFontName, L"ContactsFontName", L"", Setter)                                     \
    X(Int, Local, ContactsFontHeight, L"ContactsFontHeight", 0, Setter)                                      \
    X(Int, Local, ContactsFontCharset, L"ContactsFontCharset", 1, Setter)                                    \
    X(Int, Local, ContactsFontPitchAndFamily, L"ContactsFontPitchAndFamily", 0x22, Setter)                   \
    X(Int, Local, FrameColor, L"FrameColor", 0xEF7800, Both)                                                 \
    X(Int, Local, FrameTextColor, L"FrameTextColor", 0xFFFFFF, Both)                                         \
    X(Int, Local, ContactsBkColor, L"ContactsBkColor", 0xFFFFFF, Both)                                       \
    X(Bool, Local, UseBackgroundImage, L"UseBackgroundImage", 1, Both)                                       \
    X(Bool, Local, AdvancedSearch, L"AdvancedSearch", 0, Both)                                               \
    X(Int, Server, AwayMinutes, L"AwayMinutes", 10, Getter)                                                  \
    X(Bool, Server, SetAway, L"SetAway", 1, Getter)                                                          \
    X(Bool, Server, Sort, L"Sort", 1, Both)                                                                  \
    X(Bool, Server, Filter, L"Filter", 0, Both)                                                              \
    X(Bool, Local, ShowActions, L"ShowActions", 1, Both)                                                     \
    X(Bool, Local, CollapseActions, L"CollapseActions", 0, Both)                                             \
    X(Bool, Local, OnTop, L"OnTop", 0, Both)                                                                 \
    X(Bool, Local, ShowCloseMessage, L"ShowCloseMessage", 1, Both)                                           \
    X(Bool, Server, EnterKeyNewLine, L"EnterKeyNewLine", 0, Both)                                            \
    X(Bool, Server, UseSenderFont, L"UseSenderFont", 1, Both)                                                \
    X(Bool, Server, EmailWhenOffline, L"EmailWhenOffline", 0, Both)                                          \
    X(Bool, Server, PromptWhenOffline, L"PromptWhenOffline", 1, Both)                                        \
    X(Bool, Server, ShowPresenceOpen, L"ShowPresenceOpen", 1, Both)                                          \
    X(Bool, Server, ShowPresenceClose, L"ShowPresenceClose", 1, Both)                                        \
    X(Bool, Server, ShowFirstMessageIn, L"ShowFirstMessageIn", 1, Both)                                      \
    X(Bool, Server, ShowBroadcastIn, L"ShowBroadcastIn", 1, Both)                                            \
    X(Bool, Server, ShowSysBroadcastIn, L"ShowSysBroadcastIn", 1, Both)                                      \
    X(Bool, Server, QuietUnlessAvailable, L"QuietUnlessAvailable", 0, Both)                                  \
    X(Bool, Local, MsgAlwaysOnTop, L"MsgAlwaysOnTop", 0, Both)                                               \
    X(Bool, Local, MsgShowSidePanel, L"MsgShowSidePanel", 0, Both)                                           \
    X(Bool, Local, MsgShowToolbar, L"MsgShowToolbar", 1, Both)                                               \
    X(Bool, Local, MsgShowTimestamp, L"MsgShowTimestamp", 0, Both)                                           \
    X(Int, Local, MsgZoom, L"MsgZoom", 0, Setter)                                                            \
    X(String, Local, MsgLocalLogPath, L"MsgLocalLogPath", L"", Getter)                                       \
    X(Bool, Local, MsgForceNoSave, L"MsgForceNoSave", 0, Name)                                               \
    X(Bool, Server, MsgAskToConnectToInternet, L"MsgAskToConnectToInternet", 0, Both)                        \
    X(Bool, Server, MsgConnectToInternet, L"MsgConnectToInternet", 1, Both)                                  \
    X(String, Local, ComposeFontName, L"ComposeFontName", L"", Setter)                                       \
    X(Int, Local, ComposeFontHeight, L"ComposeFontHeight", 0, Setter)                                        \
    X(Int, Local, ComposeFontColor, L"ComposeFontColor", 0, Setter)                                          \
    X(Bool, Local, ComposeFontBold, L"ComposeFontBold", 0, Setter)                                           \
    X(Bool, Local, ComposeFontItalic, L"ComposeFontItalic", 0, Setter)                                       \
    X(Bool, Local, ComposeFontUnderline, L"ComposeFontUnderline", 0, Setter)                                 \
    X(Int, Local, ComposeFontCharset, L"ComposeFontCharset", 1, Setter)                                      \
    X(Int, Local, ComposeFontPitchAndFamily, L"ComposeFontPitchAndFamily", 0x22, Setter)                     \
    X(Bool, Local, BroadcastAlwaysOnTop, L"BroadcastAlwaysOnTop", 0, Both)                                   \
    X(Int, Local, BroadcastZoom, L"BroadcastZoom", 0, Setter)                                                \
    X(String, Local, BroadcastColumnWidths, L"BroadcastColumnWidths", L"", Both)                             \
    X(Bool, Local, ShowRememberPassword, L"ShowRememberPassword", 1, Setter)                                 \
    X(Bool, Local, UseVALTSSO, L"UseVALTSSO", 0, Both)                                                       \
    X(String, Server, RecentChatRooms, L"RecentChatRooms", L"", Both)                                        \
    X(Int, Local, ChatRoomsNameColWidth, L"ChatRoomsNameColWidth", 0, Both)                                  \
    X(Int, Local, ChatRoomsCountColWidth, L"ChatRoomsCountColWidth", 0, Both)                                \
    X(Bool, Local, DisplayHistory, L"DisplayHistory", 1, Both)                                               \
    X(String, Local, HistoryPath, L"HistoryPath", L"", Setter)                                               \
    X(Int, Local, HistoryDaysToKeep, L"HistoryDaysToKeep", 30, Both)                                         \
    X(Int, Local, HistoryMaxDisplay, L"HistoryMaxDisplay", 100, Both)                                        \
    X(Bool, Local, StoreHistoryLocally, L"StoreHistoryLocally", 1, Both)                                     \
    X(Bool, Local, AlwaysDownload, L"AlwaysDownload", 0, Both)                                               \
    X(Bool, Local, DownloadToPath, L"DownloadToPath", 1, Both)                                               \
    X(String, Local, DownloadPath, L"DownloadPath", L"", Setter)                                             \
    X(String, Local, SearchColumnOrder, L"SearchColumnOrder", L"", Both)                                     \
    X(String, Local, SearchColumnWidths, L"SearchColumnWidths", L"", Both)

// The sound events, one row each:
//
//   X(accessor, play flag, event key, default file)
//
// The play flag is a server-kept boolean without a local fallback copy; the
// event's key under "AppEvents\Schemes\Apps\Tarnwick Quillet" holds the
// file in the default value of its subkey ".current"; the default file lies
// beside the program.
#define TQ_PREF_SOUNDS(X)                                                                                    \
    X(BroadcastInSound, L"PlayBroadcastInSound", L"TQ_BroadcastIn", L"bcast.wav")                            \
    X(FirstMessageInSound, L"PlayFirstMessageInSound", L"TQ_FirstMessageIn", L"invite.wav")                  \
    X(MessageInSound, L"PlayMessageInSound", L"TQ_MessageIn", L"imrcv.wav")                                  \
    X(MessageOutSound, L"PlayMessageOutSound", L"TQ_MessageOut", L"imsend.wav")                              \
    X(PresenceCloseSound, L"PlayPresenceCloseSound", L"TQ_ContactOffline", L"useroff.wav")                   \
    X(PresenceOpenSound, L"PlayPresenceOpenSound", L"TQ_ContactOnline", L"useron.wav")                       \
    X(SysBroadcastInSound, L"PlaySysBroadcastInSound", L"TQ_SysBroadcastIn", L"sysbcast.wav")

#endif

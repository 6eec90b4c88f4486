#pragma once
// The ids of the client's texts in the string tables (loc/ZELK_<lang>.xml),
// each named for what its text says, with the English text beside it. Column
// and window captions are named in ColumnIds.h and ViewIds.h instead. Two ids
// with one text stay two ids: the tables of every language, and the layouts
// and settings stored under an id, depend on each one.
//
// ZELK_STRING_IDS lists them as X(name, id), so a check can walk every id and
// look for its text in a table.
#define ZELK_STRING_IDS(X)                                                                                             \
    X(GroupsAllRacesTable, 40000)       /* "Groups (all races)" */                                                     \
    X(IncomingsTable, 40001)            /* "Incomings" */                                                              \
    X(GroupsTechnologies, 40037)        /* "Technologies" */                                                           \
    X(GroupsArmament, 40039)            /* "Armament" */                                                               \
    X(ImportScanning, 40040)            /* "Scanning the file..." */                                                   \
    X(ImportFilling, 40041)             /* "Filling the game data..." */                                               \
    X(ImportDone, 40042)                /* "File imported" */                                                          \
    X(PlanetsTable, 40043)              /* "Planets" */                                                                \
    X(NumberRangePrompt, 40044)         /* "%s: enter a number from %d to %d." */                                      \
    X(RacesTable, 40060)                /* "Races" */                                                                  \
    X(OrdersView, 40071)                /* "Orders" */                                                                 \
    X(GamesBar, 40072)                  /* "Games" */                                                                  \
    X(RaceNotInGameData, 40074)         /* "Your race is not in the game data, or the change..." */                    \
    X(ImportUpdating, 40113)            /* "Updating the game data..." */                                              \
    X(ImportAligning, 40114)            /* "Updating the tables..." */                                                 \
    X(ImportMerging, 40115)             /* "Updating the maps..." */                                                   \
    X(ServerGamesBar, 40117)            /* "Server games" */                                                           \
    X(NotificationsBar, 40118)          /* "Notifications" */                                                          \
    X(MapCaptionScale, 40131)           /* "- scale %s" */                                                             \
    X(OldNameColumn, 40151)             /* "Name" */                                                                   \
    X(NewNameColumn, 40152)             /* "New name" */                                                               \
    X(MapNoPlanetSelected, 40153)       /* "Select a planet to see its figures here" */                                \
    X(ImportFinishing, 40157)           /* "Running the import macros..." */                                           \
    X(ShipTypesTab, 40158)              /* "Ship types" */                                                             \
    X(ProductionOnlySuitableKey, 40160) /* "OnlySuitableShips" */                                                      \
    X(ProductionWasteKey, 40161)        /* "WastePercentage" */                                                        \
    X(PureDriveScience,                                                                                                \
      40162) /* "Drive"; then weapons, shields, cargo: the pure technologies offered beside the sciences */            \
    X(KillGroupsQuestion, 40166)            /* "Kill the %1 marked groups?" */                                         \
    X(GiftToColumn, 40167)                  /* "Gift to" */                                                            \
    X(ScienceResearchedCannotDelete, 40168) /* "The science %s cannot be deleted: the planet %s r..." */               \
    X(DeleteSciencesQuestion, 40169)        /* "Delete %d science(s)?" */                                              \
    X(ShipTypeInGroups, 40170)              /* "The ship type %s cannot be deleted: ships of it a..." */               \
    X(ShipTypeInProduction, 40171)          /* "The ship type %s cannot be deleted: the planet %s..." */               \
    X(DeleteShipTypesQuestion, 40172)       /* "Delete %d ship type(s)?" */                                            \
    X(CancelRoutesQuestion, 40173)          /* "Cancel %d marked route(s)?" */                                         \
    X(OrdersTimeColumn, 40174)              /* "Time" */                                                               \
    X(SendGroupsTitle, 40175)               /* "Send groups to %s" */                                                  \
    X(Expression, 40176)                    /* "Expression" */                                                         \
    X(BattlesTable, 40183)                  /* "Battles" */                                                            \
    X(GroupsInBattleTable, 40184)           /* "Groups in battle" */                                                   \
    X(MailTable, 40186)                     /* "Mail" */                                                               \
    X(MailReceived, 40190)                  /* "Received" */                                                           \
    X(MailInbox, 40191)                     /* "Inbox" */                                                              \
    X(SimulatorSideItem, 40192)             /* "Side %1%2" */                                                          \
    X(SimMass, 40193)                       /* "Mass: %s of %s" */                                                     \
    X(SimGuns, 40194)                       /* "Guns: %s of %s" */                                                     \
    X(SimulatorTable, 40195)                /* "Simulator groups" */                                                   \
    X(SimSurvivors, 40196)                  /* "Survivors" */                                                          \
    X(SimDestroyedShare, 40197)             /* "Destroyed share" */                                                    \
    X(MacroConfirmQuestion, 40198)          /* "Do you really want to do this with the macro?" */                      \
    X(FileError, 40199)                     /* "File error: %1" */                                                     \
    X(ServerLog, 40200)                     /* "Server log" */                                                         \
    X(OptionsColumn, 40201)                 /* "Options" */                                                            \
    X(RacesColumn, 40202)                   /* "Races" */                                                              \
    X(OptionsFont, 40204)                   /* "Font" */                                                               \
    X(OptionsDecorate, 40205)               /* "Decorate" */                                                           \
    X(OptionsWeight, 40206)                 /* "Weight" */                                                             \
    X(OptionsScreen, 40207)                 /* "Screen" */                                                             \
    X(OptionsPrinter, 40208)                /* "Printer" */                                                            \
    X(SimulatorGroupsTab, 40210)            /* "Simulator groups" */                                                   \
    X(StatusCrlf, 40211)                    /* "CRLF" */                                                               \
    X(StatusText, 40212)                    /* "Text" */                                                               \
    X(ColorColumn, 40213)                   /* "Color" */                                                              \
    X(MapDistance, 40214)                   /* "Distance %s" */                                                        \
    X(MapPlanetDistance, 40215)             /* "From %s to %s: %s" */                                                  \
    X(MapPointDistance, 40216)              /* "From (%s, %s) to %s: %s" */                                            \
    X(MailCannotCreateFolder, 40217)        /* "Cannot create the folder "%s"." */                                     \
    X(Password, 40218)                      /* "Password" */                                                           \
    X(MapTipGroup, 40219)                   /* "Group %1, mass %2" */                                                  \
    X(MapTipUnidentified, 40220)            /* "Unidentified groups: %1 at (%2, %3)" */                                \
    X(MapTipIncoming, 40221)                /* "Incoming group: mass %1, distance %2, speed %3" */                     \
    X(MailSender, 40223)                    /* "From" */                                                               \
    X(MailFromGame, 40224)                  /* "From game" */                                                          \
    X(MailToRace, 40225)                    /* "To race" */                                                            \
    X(MailToGame, 40226)                    /* "To game" */                                                            \
    X(MailFromPlanet, 40227)                /* "From planet" */                                                        \
    X(MailToPlanet, 40228)                  /* "To planet" */                                                          \
    X(MapDragStatus, 40229)                 /* "%1: distance %2-%3, speed %4 (%5 by the route) to..." */               \
    X(BattleGroupTip, 40230)                /* "%s (%s): %s ships, attack %s, defence %s" */                           \
    X(BattleGroupRangeTip, 40231)           /* "%s (%s): %s ships, attack %s-%s, defence %s-%s" */                     \
    X(MapOutOfReach, 40232)                 /* "- out of reach" */                                                     \
    X(ConsoleNoSuchProcedure, 40233)     /* "Unknown command or procedure: %s"; %s: the word or the function's name */ \
    X(ConsoleBadScreenSize, 40234)       /* "Usage: screen <columns>x<rows>, both above 0." */                         \
    X(ConsoleSelected, 40235)            /* "%d item(s) selected."; %d items */                                        \
    X(UnknownMessageKind, 40236)         /* "Unknown kind of message" */                                               \
    X(DeleteMessagesQuestion, 40237)     /* "Delete %d message(s)?" */                                                 \
    X(ShipCalcAttack, 40238)             /* "Attack %s" */                                                             \
    X(ShipCalcEffectiveAttack, 40239)    /* "Effective attack %s" */                                                   \
    X(ShipCalcDefence, 40240)            /* "Defence %s" */                                                            \
    X(ShipCalcCapacity, 40241)           /* "Capacity %s" */                                                           \
    X(ShipCalcSpeedEmpty, 40242)         /* "Speed empty %s" */                                                        \
    X(ShipCalcSpeedLoadedCaption, 40243) /* "Speed loaded" */                                                          \
    X(ShipCalcSpeedLoaded, 40244)        /* "Speed loaded %s" */                                                       \
    X(SimSideEnabled, 40245)             /* "Enabled" */                                                               \
    X(SimRunCount, 40246)                /* "Run %s battles" */                                                        \
    X(SimBattleCountPrompt, 40247)       /* "Number of battles:" */                                                    \
    X(OptionsPeace, 40248)               /* "Peace" */                                                                 \
    X(OptionsWar, 40249)                 /* "War" */                                                                   \
    X(SimTechnologies, 40250)            /* "Technologies" */                                                          \
    X(SimReduction, 40251)               /* "Reduction" */                                                             \
    X(NotesRoot, 40254)                  /* "All notes" */                                                             \
    X(DeleteTreatiesQuestion, 40262)     /* "Delete %d treaty(ies)?" */                                                \
    X(MapTipUnidentifiedPlanet, 40264)   /* "Unidentified planet #%1" */                                               \
    X(MapTipUnidentifiedPlanetArchive, 40265) /* "Unidentified planet #%1 (data of turn %2), size %3" */               \
    X(MapTipUninhabited, 40266)               /* "%1 (#%2): uninhabited, size %3, resources %4" */                     \
    X(MapTipUninhabitedArchive, 40267)        /* "%1 (#%2, data of turn %3): uninhabited, size %4,..." */              \
    X(MapTipOwn, 40268)                       /* "%1 (#%2): size %3, resources %4, industry %5, pop..." */             \
    X(MapTipOwnArchive, 40269)                /* "%1 (#%2, data of turn %3): size %4, resources %5" */                 \
    X(MapTipForeignArchive, 40270)            /* "%1: %2 (#%3, data of turn %4), size %5, resources %6" */             \
    X(MapTipForeign, 40271)                   /* "%1: %2 (#%3), size %4, resources %5, industry %6,..." */             \
    X(NotAReport, 40272)                      /* "The file is not a turn report" */                                    \
    X(TableAddToFirstList, 40275)             /* "Show only these values" */                                           \
    X(TableAddToSecondList, 40276)            /* "Also require these values" */                                        \
    X(TableClearLists, 40277)                 /* "Clear value filters" */                                              \
    X(LoadFirstQuestion, 40279)               /* "Some of these groups can load cargo at their plan..." */             \
    X(PlanetCalculatorTable, 40280)           /* "Planet calculator" */                                                \
    X(PlanetCalcArriving, 40281)              /* "Arriving" */                                                         \
    X(PlanetCalcGrowth, 40282)                /* "Growth" */                                                           \
    X(PlanetCalcResearch, 40283)              /* "Research" */                                                         \
    X(MapCaptionScaleRule, 40285)             /* "- scale %s, rule %s" */                                              \
    X(MailRuleMarkRead, 40286)                /* "Mark as read" */                                                     \
    X(MailRuleDelete, 40287)                  /* "Delete" */                                                           \
    X(MailRuleMoveTo, 40288)                  /* "Move to %s"; 40289, 40290 for the other variants */                  \
    X(MailRuleIfType, 40291)                  /* "if type is %s"; 40292 From, 40293 To, 40294 FromTo */                \
    X(MailProgramTemplates, 40295)            /* "Program templates" */                                                \
    X(MailPrivateMessages, 40296)             /* "Private messages" */                                                 \
    X(MailWallMessages, 40297)                /* "Wall messages" */                                                    \
    X(MailPrivateReplies, 40298)              /* "Private replies" */                                                  \
    X(MailWallReplies, 40299)                 /* "Wall replies" */                                                     \
    X(MailHypercasts, 40300)                  /* "Hypercasts" */                                                       \
    X(MailNoTemplate, 40301)                  /* "No template is selected" */                                          \
    X(CloseMapQuestion, 40302)                /* "Close the map?" */                                                   \
    X(ConsoleHelpHelp, 40303)                 /* "shows this help" */                                                  \
    X(ConsoleHelpCls, 40304)                  /* "clears the screen" */                                                \
    X(ConsoleHelpScreen, 40305)               /* "sets the screen size: screen <columns>x<rows>" */                    \
    X(ConsoleHelpEquals, 40306)               /* "shows the value of an expression, for each select..." */             \
    X(ConsoleHelpPlus, 40307)                 /* "adds up an expression over the selected items: +..." */              \
    X(MacroHeader, 40308)                     /* "Macro" */                                                            \
    X(ScriptProcNotFirst, 40309)              /* "The macro must begin with proc or func." */                          \
    X(ScriptProcName, 40310)                  /* "The name after proc or func must be the macro's n..." */             \
    X(ConsoleHelpSelect, 40314)               /* "selects items: select <columns|*> from <table> [t..." */             \
    X(QueryNoFrom, 40315)                     /* "FROM expected." */                                                   \
    X(QueryBadWord, 40316)                    /* "Unexpected word in the query." */                                    \
    X(QueryNoTable, 40317)                    /* "Unknown table "%s"." */                                              \
    X(QueryNoColumn, 40318)                   /* "Unknown column "%s" in table "%s"." */                               \
    X(ConsoleSelectedInto, 40319)             /* "%d item(s) selected into the list %s."; %d items, %s list */         \
    X(ConsoleHelpEnd, 40320)                  /* "ends the selection" */                                               \
    X(ListNotMap, 40321)                      /* "The list is not a map." */                                           \
    X(KeyColumn, 40322)                       /* "Key" */                                                              \
    X(OptionsAction, 40323)                   /* "Action" */                                                           \
    X(HotKeyMainWindow, 40324)                /* "Main window" */                                                      \
    X(StarMap, 40325)                         /* "Star map" */                                                         \
    X(OptionsPresetDefault, 40326)            /* "Default keys" */                                                     \
    X(OptionsPresetSecond, 40327)             /* "Second key set" */                                                   \
    X(OptionsPresetKeep, 40328)               /* "Keep the keys as they are" */                                        \
    X(HotKeyShipCalculator, 40330)            /* "Ship calculator" */                                                  \
    X(HotKeyBattleViewer, 40331)              /* "Battle viewer" */                                                    \
    X(HotKeyBattleSimulator, 40332)           /* "Battle simulator" */                                                 \
    X(GroupsWindow, 40333)                    /* "Groups" */                                                           \
    X(PlanetsWindow, 40334)                   /* "Planets" */                                                          \
    X(RacesWindow, 40335)                     /* "Races" */                                                            \
    X(MailWindow, 40336)                      /* "Mail" */                                                             \
    X(ShipTypesWindow, 40337)                 /* "Ship types" */                                                       \
    X(HotKeyCheckNow, 40338)                  /* "Check now" */                                                        \
    X(HotKeyCurrentGame, 40339)               /* "Current game" */                                                     \
    X(NextTurn, 40340)                        /* "Next turn" */                                                        \
    X(PreviousTurn, 40341)                    /* "Previous turn" */                                                    \
    X(HotKeyMapView, 40342)                   /* "Map view" */                                                         \
    X(HotKeyZoomIn, 40343)                    /* "Zoom in" */                                                          \
    X(HotKeyZoomOut, 40344)                   /* "Zoom out" */                                                         \
    X(HotKeyZoomOutFar, 40345)                /* "Zoom out a long way" */                                              \
    X(HotKeyZoomInFar, 40346)                 /* "Zoom in a long way" */                                               \
    X(HotKeyConsoleWindow, 40347)             /* "Console window" */                                                   \
    X(HotKeyCut, 40348)                       /* "Cut" */                                                              \
    X(HotKeyStopScript, 40349)                /* "Stop the script" */                                                  \
    X(HotKeyNextHistoryLine, 40350)           /* "Next line of the history" */                                         \
    X(HotKeyPreviousHistoryLine, 40351)       /* "Previous line of the history" */                                     \
    X(HotKeyPaste, 40352)                     /* "Paste" */                                                            \
    X(HotKeyCloseWindow, 40353)               /* "Close the window" */                                                 \
    X(BombingsWindow, 40354)                  /* "Bombings" */                                                         \
    X(CalculatorWindow, 40355)                /* "Calculator" */                                                       \
    X(ConsoleWindow, 40356)                   /* "Console" */                                                          \
    X(IncomingsWindow, 40357)                 /* "Incomings" */                                                        \
    X(NotesWindow, 40358)                     /* "Notes" */                                                            \
    X(SciencesWindow, 40359)                  /* "Sciences" */                                                         \
    X(TeamsWindow, 40360)                     /* "Teams" */                                                            \
    X(TemplatesWindow, 40361)                 /* "Message templates" */                                                \
    X(PlanetCalcStock, 40364)                 /* "Stock" */                                                            \
    X(ShipCalcNoBombingSplit, 40368)          /* "The weapons mass cannot be shared out into guns o..." */             \
    X(HotKeyOrderBar, 40369)                  /* "Order bar" */                                                        \
    X(HotKeyTurnsBar, 40370)                  /* "Turns bar" */                                                        \
    X(TableBackgroundRule, 40371)             /* "Background rule" */                                                  \
    X(TableForegroundRule, 40372)             /* "Text colour rule" */                                                 \
    X(TableColorSample, 40373)                /* "Sample" */                                                           \
    X(HotKeyCopy, 40374)                      /* "Copy" */                                                             \
    X(GameSearchColPlayers, 40375)            /* "Players" */                                                          \
    X(GameSearchColTotal, 40376)              /* "Total" */                                                            \
    X(PlanetCalcShips, 40379)                 /* "Ships" */                                                            \
    X(DeleteUnusedSciencesQuestion, 40380)    /* "Delete %d science(s) not in use?" */                                 \
    X(MapMoveTargetStatus, 40382)             /* "Speed %s-%s, %s-%s turns, distance %s-%s" */                         \
    X(NewGameOnServerTitle, 40383)            /* "New game on %1:%2" */                                                \
    X(ShipCalcNoGuns, 40385)                  /* "The design has no weapons to share out among guns." */               \
    X(ShipCalcDefencePrompt, 40386)           /* "Defence of the target" */                                            \
    X(ShipCalcBadDefence, 40387)              /* "The defence must be one number of at least 1." */                    \
    X(OrdersValidated, 40389)                 /* "Validated" */                                                        \
    X(RemoveGameFromServerQuestion, 40391)    /* "Remove the game "%s" from the personal server as..." */              \
    X(GameSearchReplaceAccount, 40395)        /* "An account named "%s" exists already. Replace it..." */              \
    X(GameSearchDeleteAccount, 40396)         /* "Delete the account "%s"? Its join requests are wi..." */             \
    X(NewAccountName, 40397)                  /* "Account %d" */                                                       \
    X(WebSearchBegin, 40398)                  /* "Looking for games at the web access points..." */                    \
    X(WebSearchEnd, 40399)                    /* "Search complete." */                                                 \
    X(JoinedGames,                                                                                                     \
      40400) /* "Web access points accepted %1 of your requests to..."; the number of accepted join requests */        \
    X(WebJoinBegin, 40401)                 /* "Sending the join request..." */                                         \
    X(WebJoinEnd, 40402)                   /* "Join request sent." */                                                  \
    X(WebWithdrawBegin, 40403)             /* "Withdrawing join requests..." */                                        \
    X(WebWithdrawEnd, 40404)               /* "Join requests withdrawn." */                                            \
    X(IncredibleShotLine, 40406)           /* "%s (%s) destroyed %s (%s): chance to pick %s%%, t..." */                \
    X(ConnectionFailingTitle, 40407)       /* "Game "%1": the connection keeps failing" */                             \
    X(ChatCurrentConversation, 40408)      /* "Current conversation" */                                                \
    X(ConfirmExit, 40410)                  /* "Do you really want to quit ZELK?" */                                    \
    X(GameSearchBadValue, 40411)           /* "Invalid value" */                                                       \
    X(GameSearchFieldPort, 40412)          /* "Port: a whole number from 1 to 65535." */                               \
    X(GameSearchFieldServer, 40413)        /* "Server: enter the server's name or address." */                         \
    X(GameSearchFieldProxyPort, 40414)     /* "Proxy port: a whole number from 1 to 65535." */                         \
    X(GameSearchFieldProxyServer, 40415)   /* "Proxy server: enter the proxy's name or address." */                    \
    X(BalloonTurn, 40416)                  /* "Turn" */                                                                \
    X(BalloonNoTurn, 40417)                /* "There is no open game data for this turn." */                           \
    X(BalloonShips, 40418)                 /* "Number of ships" */                                                     \
    X(BalloonShipsText, 40419)             /* "The number of ships must be at least 1." */                             \
    X(FilesNotOpened, 40420)               /* "These files could not be opened: %s" */                                 \
    X(OptionsRadiusTitle, 40421)           /* "Radius" */                                                              \
    X(OptionsRadiusText, 40422)            /* "Enter a whole number from 1 to 8." */                                   \
    X(GameSearchColNeed, 40423)            /* "Need" */                                                                \
    X(GameSearchColRequested, 40424)       /* "Requested" */                                                           \
    X(GroupsOtherRacesTable, 40425)        /* "Groups (other races)" */                                                \
    X(SecondFleetsTable, 40426)            /* "Fleets" */                                                              \
    X(SecondIncomingsTable, 40427)         /* "Incomings" */                                                           \
    X(SecondShipTypesTable, 40428)         /* "Ship types" */                                                          \
    X(RoutesPanelTable, 40429)             /* "Routes" */                                                              \
    X(UpgradeAllQuestion, 40430)           /* "Group %1 can raise no single technology. Upgrade..." */                 \
    X(ChatRetryQuestion, 40431)            /* "The chat message could not be delivered. Send it..." */                 \
    X(HotKeyFind, 40432)                   /* "Find" */                                                                \
    X(AddGroupsNothingFound, 40433)        /* "No groups were found. Choose other settings?" */                        \
    X(ChatServerUnknown, 40434)            /* "Chat accounts are set for the server "%s", which..." */                 \
    X(ConsoleHelpCommon, 40435)            /* "shows or clears shared variables: common print [g..." */                \
    X(ConsoleHelpShow, 40436)              /* "shows the selected items page by page: show [colu..." */                \
    X(ConsoleHelpSaveList, 40437)          /* "keeps the selection as a named list: savelist <name>" */                \
    X(ConsoleHelpGetList, 40438)           /* "makes a named list the selection: getlist <name>" */                    \
    X(ConsoleCommonUsage, 40439)           /* "Usage: common print [group] | common clear [name]" */                   \
    X(ConsoleNoGetListName, 40440)         /* "Usage: getlist <name>" */                                               \
    X(ConsoleListTaken, 40441)             /* "%d item(s) taken from the list %s."; %d items, %s list */               \
    X(ConsoleNoSuchList, 40442)            /* "There is no list %s."; %s list */                                       \
    X(ConsoleNoListName, 40443)            /* "Usage: savelist <name>" */                                              \
    X(ConsoleNoSelection, 40444)           /* "Nothing is selected." */                                                \
    X(ConsoleListSaved, 40445)             /* "%d item(s) kept as the list %s."; %d items, %s list */                  \
    X(ScriptNoConsoleList, 40446)          /* "There is no console to write to." */                                    \
    X(ChatRaceColumn, 40448)               /* "Race" */                                                                \
    X(GameColumn, 40449)                   /* "Game" */                                                                \
    X(ServerColumn, 40450)                 /* "Server" */                                                              \
    X(ChatNoAccountInGame, 40451)          /* "None of your accounts takes part in this game. Ch..." */                \
    X(ChatSeveralAccountsInGame, 40452)    /* "Several of your accounts take part in this game...." */                 \
    X(ChatNewRoomTitle, 40453)             /* "Title of the new chat room" */                                          \
    X(ChatRooms, 40454)                    /* "Chat rooms" */                                                          \
    X(ShipCalcShipTypesTable, 40455)       /* "Ship types" */                                                          \
    X(CreateFolderQuestion, 40456)         /* "The folder "%s" cannot be created. Continue?" */                        \
    X(RacesHistoryTable, 40457)            /* "Races history" */                                                       \
    X(RacesGraph, 40458)                   /* "Races graph" */                                                         \
    X(ValueColumn, 40459)                  /* "Value" */                                                               \
    X(MapTipListed, 40460)                 /* "Listed planet #%1 at (%2, %3)" */                                       \
    X(HotKeyNextTurnsBarItem, 40461)       /* "Next item of the turns bar" */                                          \
    X(HotKeyPreviousTurnsBarItem, 40462)   /* "Previous item of the turns bar" */                                      \
    X(HotKeyNextTurnItem, 40463)           /* "Next turn item" */                                                      \
    X(HotKeyPreviousTurnItem, 40464)       /* "Previous turn item" */                                                  \
    X(DeskCalculator, 40465)               /* "Calculator" */                                                          \
    X(DockedShipCalculator, 40466)         /* "Docked ship calculator" */                                              \
    X(HotKeyTableViews, 40470)             /* "Table views" */                                                         \
    X(HotKeySelectedPlanetsToTable, 40471) /* "Selected planets to the planets table" */                               \
    X(HotKeyGroupCommand, 40472)           /* "Group command" */                                                       \
    X(HotKeyFocusMode, 40473)              /* "Focus mode" */                                                          \
    X(PlanetsFrameGroupsTab, 40474)        /* "Groups" */                                                              \
    X(PlanetsFrameShipTypesTab, 40475)     /* "Ship types" */                                                          \
    X(PlanetsFrameRacesTab, 40476)         /* "Races" */                                                               \
    X(HotKeyGlideToCursor, 40477)          /* "Glide to the cursor" */                                                 \
    X(GamesBarCreate, 40540)               /* "Create a game..." */                                                    \
    X(GamesBarBrowse, 40541)               /* "Open a game folder..." */                                               \
    X(GamesBarClose, 40542)                /* "Close the selected games" */                                            \
    X(Notices, 40544)                      /* "Notices" */                                                             \
    X(NoticesHide, 40545)                  /* "Hide" */                                                                \
    X(ProgramLog, 40546)                   /* "Program log" */                                                         \
    X(MenuFile, 40550)                     /* "&File" */                                                               \
    X(MenuView, 40551)                     /* "&View" */                                                               \
    X(MenuGame, 40552)                     /* "&Game" */                                                               \
    X(MenuServer, 40553)                   /* "&Server" */                                                             \
    X(MenuTools, 40554)                    /* "&Tools" */                                                              \
    X(MenuWindow, 40555)                   /* "&Window" */                                                             \
    X(MenuLinks, 40556)                    /* "&Links" */                                                              \
    X(MenuHelp, 40557)                     /* "&Help" */                                                               \
    X(MenuOpen, 40560)                     /* "&Open..." */                                                            \
    X(MenuImportArchive, 40561)            /* "&Import game archive..." */                                             \
    X(MenuRecentArchives, 40562)           /* "Recent &archives" */                                                    \
    X(MenuTray, 40563)                     /* "Minimise to &tray" */                                                   \
    X(MenuExit, 40564)                     /* "E&xit" */                                                               \
    X(MenuToolBar, 40565)                  /* "&Tool bar" */                                                           \
    X(MenuBarsToolBar, 40566)              /* "&Bars tool bar" */                                                      \
    X(MenuTurnsToolBar, 40567)             /* "T&urns tool bar" */                                                     \
    X(MenuStatusBar, 40568)                /* "&Status bar" */                                                         \
    X(MenuOrdersBar, 40569)                /* "&Orders bar" */                                                         \
    X(MenuGamesBar, 40570)                 /* "&Games bar" */                                                          \
    X(MenuServerGamesBar, 40571)           /* "Ser&ver games bar" */                                                   \
    X(MenuNotificationBar, 40572)          /* "&Notification bar" */                                                   \
    X(MenuFocusMode, 40573)                /* "&Focus mode" */                                                         \
    X(MenuNextTurn, 40574)                 /* "&Next turn" */                                                          \
    X(MenuPreviousTurn, 40575)             /* "&Previous turn" */                                                      \
    X(MenuCreateServerGame, 40576)         /* "&Create a game on the personal server" */                               \
    X(MenuScenarioGame, 40577)             /* "New game from a &scenario..." */                                        \
    X(MenuCheckNow, 40578)                 /* "Check &now" */                                                          \
    X(MenuOptions, 40579)                  /* "&Options..." */                                                         \
    X(MenuWebSearch, 40580)                /* "&Web game search..." */                                                 \
    X(MenuCascade, 40581)                  /* "&Cascade" */                                                            \
    X(MenuTile, 40582)                     /* "&Tile" */                                                               \
    X(MenuAbout, 40583)                    /* "&About ZELK..." */                                                      \
    X(RecentArchivePlaceholder, 40584)     /* "Recent Archive" */                                                      \
    X(CloseWaitsForImports, 40585)         /* "Closing waits for %1 running report import(s) to..." */                 \
    X(StatusReady, 40586)                  /* "Ready" */                                                               \
    X(ConnectionFailingQuestion, 40587)    /* "The connection of the game "%1" keeps failing. Wh..." */                \
    X(ConnectionCloseGame, 40588)          /* "Close the game" */                                                      \
    X(ConnectionArchiveGame, 40589)        /* "Archive the game and close it" */                                       \
    X(ConnectionKeepGame, 40590)           /* "Keep the game open" */                                                  \
    X(ConnectionGameSettings, 40591)       /* "Open the game's transport settings" */                                  \
    X(NoLinks, 40592)                      /* "(no links)" */                                                          \
    X(AboutTitle, 40593)                   /* "About ZELK" */                                                          \
    X(AboutProduct, 40594)                 /* "ZELK, the client of Vorlax ZANDO" */                                    \
    X(TransportLog, 40596)                 /* "Transport log" */                                                       \
    X(DuplicateTurnImported, 40597)        /* "Turn %3 (revision %4) of the race %1 in the game..." */                 \
    X(FilterGamesAndReports, 40598)        /* "Games and reports" */                                                   \
    X(FilterAllFiles, 40599)               /* "All files" */                                                           \
    X(FilterGameArchives, 40600)           /* "Game archives" */                                                       \
    X(GameOverTitle, 40740)                /* "Game over" */                                                           \
    X(ChatHistoriesTitle, 40741)           /* "Chat histories" */                                                      \
    X(ChatHistoriesHint, 40742)            /* "Tick the chat histories to delete." */                                  \
    X(MenuNewGame, 40870)                  /* "&New game..." */                                                        \
    X(NewGameTitle, 40871)                 /* "New game" */                                                            \
    X(NewGameName, 40872)                  /* "&Game name:" */                                                         \
    X(NewGameRace, 40873)                  /* "&Race name:" */                                                         \
    X(NewGamePassword, 40874)              /* "&Password:" */                                                          \
    X(NewGameSearch, 40875)                /* "&Search the network..." */                                              \
    X(NewGameBadName, 40876)               /* "The game name must begin with a letter or a digit..." */                \
    X(NewGameExists, 40877)                /* "A game named "%1" exists already." */                                   \
    X(NewGameBadRace, 40878)               /* "The race name must begin with a letter or a digit..." */                \
    X(NewGameBadPassword, 40879)           /* "The password needs at least four characters: lett..." */                \
    X(MailRulesTitle, 40880)               /* "Mail rules" */                                                          \
    X(MailRulesApply, 40881)               /* "&Apply" */                                                              \
    X(MailRulesRun, 40882)                 /* "&Run" */                                                                \
    X(MenuMailRules, 40883)                /* "Mail &rules..." */                                                      \
    X(ScenarioTitle, 40884)                /* "New game from a scenario" */                                            \
    X(ScenarioGone, 40885)                 /* "The scenario file %1 is gone." */                                       \
    X(ScenarioNone, 40886)                 /* "There is no scenario in %1." */                                         \
    X(SimUntilStopped, 41600)              /* "Run until stopped" */                                                   \
    X(SimBatch, 41601)                     /* "Batch run..." */                                                        \
    X(SimNewSide, 41602)                   /* "New side" */                                                            \
    X(SimSave, 41603)                      /* "Save battle table..." */                                                \
    X(SimLoad, 41604)                      /* "Load battle table..." */                                                \
    X(SimRemoveAllSides, 41605)            /* "Remove all sides" */                                                    \
    X(SimRemoveSide, 41606)                /* "Remove side" */                                                         \
    X(SimDescriptionTitle, 41607)          /* "Side description" */                                                    \
    X(SimSideColumn, 41608)                /* "Side" */                                                                \
    X(BattlePlayStop, 41610)               /* "Play / stop" */                                                         \
    X(BattleRestart, 41611)                /* "Restart" */                                                             \
    X(BattleStep, 41612)                   /* "Single step" */                                                         \
    X(BattleRewind, 41613)                 /* "Rewind and stop" */                                                     \
    X(BattleToEnd, 41614)                  /* "To the end" */                                                          \
    X(BattleCopyShots, 41615)              /* "Copy incredible shots" */                                               \
    X(BattleToSimulator, 41616)            /* "To the simulator" */                                                    \
    X(BattleEditFormula, 41617)            /* "Edit the formula..." */                                                 \
    X(ShipCalcDesign, 41620)               /* "Design" */                                                              \
    X(ShipCalcProduce, 41621)              /* "Design and produce" */                                                  \
    X(ShipCalcName, 41622)                 /* "Name" */                                                                \
    X(ShipCalcPlanet, 41623)               /* "Planet" */                                                              \
    X(ShipCalcRaceTech, 41624)             /* "Race technologies" */                                                   \
    X(ShipCalcClear, 41625)                /* "Clear" */                                                               \
    X(ShipCalcDocked, 41626)               /* "Docked calculator" */                                                   \
    X(ShipCalcBombingGuns, 41627)          /* "Guns for the most bombing" */                                           \
    X(ShipCalcDefenceGuns, 41628)          /* "Guns against a defence..." */                                           \
    X(ShipCalcAddToSimulator, 41629)       /* "Add to the simulator" */                                                \
    X(AddGroupsTitle, 41630)               /* "Add groups to the simulator" */                                         \
    X(AddGroupsNewSide, 41631)             /* "New side" */                                                            \
    X(AddGroupsSide, 41632)                /* "Side" */                                                                \
    X(AddGroupsAtPlanet, 41633)            /* "Groups at the planet" */                                                \
    X(AddGroupsIncoming, 41634)            /* "Incoming within turns" */                                               \
    X(AddGroupsFromProduction, 41635)      /* "Groups from production" */                                              \
    X(AddGroupsProductionTurns, 41636)     /* "Turns of production" */                                                 \
    X(AddGroupsOpenSimulator, 41637)       /* "Open the simulator" */                                                  \
    X(AddGroupsDescription, 41638)         /* "Description" */                                                         \
    X(SimBatchTitle, 41639)                /* "Batch run" */                                                           \
    X(SimMacro, 41640)                     /* "Function macro" */                                                      \
    X(SimConsole, 41641)                   /* "Run the macro in the console window" */                                 \
    X(GameSearchJoinNoAccount, 41800)      /* "Choose a web account before joining a game (or ma..." */                \
    X(GameSearchJoinNoRace, 41801)         /* "The web account has no race name." */                                   \
    X(GameSearchJoinNoPassword, 41802)     /* "The web account has no race password: edit the ac..." */                \
    X(GameSearchJoinNoAccessPoint, 41803)  /* "The game came without the address of its access p..." */                \
    X(GameSearchNoAccessPoint, 41804)      /* "No web access point can be asked: add one on the..." */                 \
    X(GameSearchUnreachable, 41805)        /* "These access points could not be reached: %s." */                       \
    X(GameSearchBadAnswers, 41806)         /* "These access points did not send a readable game..." */                 \
    X(GameSearchSearchCancelled, 41807)    /* "The search was stopped." */                                             \
    X(GameSearchJoinNotTaken, 41808)       /* "The access point did not take the request to join..." */                \
    X(GameSearchWithdrawLater, 41809)      /* "These requests could not be withdrawn now and wil..." */                \
    X(GameSearchUnsafeName, 41810)         /* "! The web game "%s" has a name that cannot be a g..." */                \
    X(WebSearchTitle, 41811)               /* "Web game search" */                                                     \
    X(GameSearchAccount, 41812)            /* "Account:" */                                                            \
    X(GameSearchEdit, 41813)               /* "Edit..." */                                                             \
    X(GameSearchDelete, 41814)             /* "Delete" */                                                              \
    X(GameSearchNew, 41815)                /* "New..." */                                                              \
    X(GameSearchSearch, 41816)             /* "Search" */                                                              \
    X(GameSearchStop, 41817)               /* "Stop" */                                                                \
    X(GameSearchClose, 41818)              /* "Close" */                                                               \
    X(GameSearchMenuJoin, 41819)           /* "Join the game" */                                                       \
    X(GameSearchMenuWithdraw, 41820)       /* "Withdraw the request" */                                                \
    X(GameSearchRaces, 41821)              /* "Races" */                                                               \
    X(LanSearchTitle, 41822)               /* "Network game search" */                                                 \
    X(GameSearchServer, 41823)             /* "Server:" */                                                             \
    X(GameSearchPort, 41824)               /* "Port:" */                                                               \
    X(GameSearchQuery, 41825)              /* "Ask the server" */                                                      \
    X(GameSearchProxyNone, 41826)          /* "No proxy" */                                                            \
    X(GameSearchProxy, 41827)              /* "SOCKS5 proxy" */                                                        \
    X(GameSearchProxyUser, 41828)          /* "SOCKS5 proxy with user name" */                                         \
    X(GameSearchProxyServer, 41829)        /* "Proxy server:" */                                                       \
    X(GameSearchProxyPort, 41830)          /* "Proxy port:" */                                                         \
    X(GameSearchUser, 41831)               /* "User:" */                                                               \
    X(GameSearchPassword, 41832)           /* "Password:" */                                                           \
    X(GameSearchMore, 41833)               /* "More >>" */                                                             \
    X(GameSearchLess, 41834)               /* "<< Less" */                                                             \
    X(GameSearchQueryFailed, 41835)        /* "The server %s:%s could not be asked for its games." */                  \
    X(GameSearchColServer, 41836)          /* "Server" */                                                              \
    X(GameSearchQuerying, 41837)           /* "Asking %s:%s for its games..." */                                       \
    X(GameSearchProxyBox, 41838)           /* "Proxy" */                                                               \
    X(OrdersCopyAll, 46100)                /* "Copy all orders" */                                                     \
    X(OrdersCopySelected, 46101)           /* "Copy selected orders" */                                                \
    X(OrdersSaveToFile, 46102)             /* "Save orders to a file..." */                                            \
    X(OrdersInsertFromFiles, 46103)        /* "Insert orders from files..." */                                         \
    X(OrdersOpenFiles, 46104)              /* "Open reports and order files..." */                                     \
    X(OrdersSendAll, 46105)                /* "Send all orders" */                                                     \
    X(OrdersSendNew, 46106)                /* "Send new orders" */                                                     \
    X(OrdersValidateAll, 46107)            /* "Validate all lines" */                                                  \
    X(OrdersValidateSelected, 46108)       /* "Validate selected lines" */                                             \
    X(OrdersRecalculate, 46109)            /* "Recalculate orders by the automated player" */                          \
    X(OrdersEndTurn, 46110)                /* "End the turn" */                                                        \
    X(OrdersTrustOn, 46111)                /* "Trust the game master (O TRUSTON)" */                                   \
    X(OrdersCopy, 46112)                   /* "Copy" */                                                                \
    X(OrdersCut, 46113)                    /* "Cut" */                                                                 \
    X(OrdersPaste, 46114)                  /* "Paste" */                                                               \
    X(OrdersFileFilter, 46115)             /* "Orders (*.ord);;Text files (*.txt);;All files (*)" */                   \
    X(OrdersRaceNotListed, 46116)          /* "The orders were not sent: the race %1 is not in t..." */                \
    X(OrdersNoPassword, 46117)             /* "The orders were not sent: the race %1 has no pass..." */                \
    X(OrdersNotQueued, 46118)              /* "The orders of %1 could not be queued for sending." */                   \
    X(OrdersUseNormalized, 46119)          /* "Use validated lines" */                                                 \
    X(OrdersKeepAsWritten, 46120)          /* "Keep lines as written" */                                               \
    X(OrdersValidatorTitle, 46121)         /* "Check the orders" */                                                    \
    X(CargoEmptySpeed, 46130)              /* "Empty speed" */                                                         \
    X(CargoAmount, 46131)                  /* "Amount" */                                                              \
    X(CargoKeptAboard, 46132)              /* "Kept aboard" */                                                         \
    X(CargoFill, 46133)                    /* "Fill" */                                                                \
    X(CargoSkip, 46134)                    /* "Skip" */                                                                \
    X(UpgradeDrive, 46140)                 /* "Drive" */                                                               \
    X(UpgradeWeapons, 46141)               /* "Weapons" */                                                             \
    X(UpgradeShields, 46142)               /* "Shields" */                                                             \
    X(UpgradeCargo, 46143)                 /* "Cargo" */                                                               \
    X(UpgradeCost, 46144)                  /* "Upgrade cost" */                                                        \
    X(UpgradeProductionLeft, 46145)        /* "Production left" */                                                     \
    X(UpgradeFigures, 46146)               /* "Speed empty %1, with full cargo %2; attack %3, de..." */                \
    X(UpgradeBuilding, 46147)              /* "Building" */                                                            \
    X(ExprUnknownName, 51726)              /* "Unknown name "%s" before "%s"." */                                      \
    X(ExprArgCount, 51740)                 /* "The function needs %d arguments." */                                    \
    X(SyntaxError, 51741)                  /* "Syntax error: misplaced comma or bracket." */                           \
    X(ScriptForWithoutTo, 52128)           /* "for without to." */                                                     \
    X(ScriptNextWithoutFor, 52130)         /* "next without for." */                                                   \
    X(ScriptNoList, 52131)                 /* ""%s" is not a list." */                                                 \
    X(ScriptBadCode, 52134)                /* "The arguments do not match the macro's parameters." */                  \
    X(ScriptNextVariable, 52135)           /* "next names another variable than for." */                               \
    X(ScriptContinueOutside, 52136)        /* "continue outside a loop." */                                            \
    X(ScriptBreakOutside, 52137)           /* "break outside a loop." */                                               \
    X(ScriptThenAfterElse, 52139)          /* "then after else." */                                                    \
    X(ScriptEndWithoutBlock, 52142)        /* "end without a block." */                                                \
    X(ScriptRepeatWithoutLoop, 52143)      /* "repeat without loop." */                                                \
    X(ScriptWhileWithoutDo, 52144)         /* "while without do." */                                                   \
    X(ScriptWhileOutsideLoop, 52145)       /* "while outside a loop." */                                               \
    X(ScriptUntilOutsideLoop, 52147)       /* "until outside a loop." */                                               \
    X(ScriptUntilWithoutDo, 52148)         /* "until without do." */                                                   \
    X(ScriptCaseOutside, 52149)            /* "begin without case." */                                                 \
    X(ScriptEndCaseMismatch, 52151)        /* "end case does not close a case block." */                               \
    X(ScriptDimPair, 52179)                /* "dim needs a name and as." */                                            \
    X(ScriptDimType, 52180)                /* "Unknown type after as: array, stack, queue, map o..." */                \
    X(ScriptCommonEmpty, 52183)            /* "common without names." */                                               \
    X(ScriptCommonNoNames, 52184)          /* "common needs at least one variable name." */                            \
    X(ScriptQueryTarget, 52216)            /* "The query has no target: to expected." */                               \
    X(ScriptReadEndsAfterFrom, 52217)      /* "A list name must follow from." */                                       \
    X(ScriptReadWithoutFrom, 52218)        /* "read without from." */                                                  \
    X(ScriptConvertWithoutTo, 52251)       /* "convert without to." */                                                 \
    X(ScriptOpenWithoutAs, 52333)          /* "open without as." */                                                    \
    X(ScriptOpenMode, 52334)               /* "open needs input, output or new." */                                    \
    X(AccountTitle, 52900)                 /* "Account" */                                                             \
    X(AccountName, 52901)                  /* "Name" */                                                                \
    X(AccountPassword, 52902)              /* "Password" */                                                            \
    X(AccountAddresses, 52903)             /* "E-mail addresses" */                                                    \
    X(AccountOptionalPassword, 52904)      /* "Account password" */                                                    \
    X(AccountCodePage, 52905)              /* "Code page" */                                                           \
    X(NextTurnItem, 52906)                 /* "Next turn item" */                                                      \
    X(PreviousTurnItem, 52907)             /* "Previous turn item" */                                                  \
    X(IncomingsOnlySelected, 52908)        /* "Only groups bound for the selected planets" */                          \
    X(IncomingsHideLight, 52909)           /* "Hide light groups" */                                                   \
    X(SuggestIncoming, 52910)              /* "Incoming mass" */                                                       \
    X(Design, 52911)                       /* "Design" */                                                              \
    X(ProductionPerTurn, 52912)            /* "Production per turn" */                                                 \
    X(SuggestRace, 52913)                  /* "Race" */                                                                \
    X(SuggestShipType, 52914)              /* "Ship type" */                                                           \
    X(SuggestPlanet, 52915)                /* "Planet" */                                                              \
    X(SuggestTurn, 52916)                  /* "Turn" */                                                                \
    X(SuggestShips, 52917)                 /* "Number of ships" */                                                     \
    X(SuggestMass, 52918)                  /* "Mass" */                                                                \
    X(SuggestSpeed, 52919)                 /* "Speed" */                                                               \
    X(SuggestGuns, 52920)                  /* "Gun strength" */                                                        \
    X(SuggestDefence, 52921)               /* "Defence" */                                                             \
    X(SuggestAttack, 52922)                /* "Attack strength" */                                                     \
    X(ShipsPerTurn, 52923)                 /* "Ships per turn" */                                                      \
    X(TurnsPerShip, 52924)                 /* "Turns per ship" */                                                      \
    X(ServerInfoTitle, 52926)              /* "Server information" */                                                  \
    X(ServerInfoGame, 52927)               /* "Game" */                                                                \
    X(ServerInfoRace, 52928)               /* "Race" */                                                                \
    X(ServerInfoTurn, 52929)               /* "Turn" */                                                                \
    X(ServerInfoUptime, 52930)             /* "Server uptime" */                                                       \
    X(ServerInfoHold, 52931)               /* "Turns held until" */                                                    \
    X(ServerInfoInstant, 52932)            /* "Instant turn generation" */                                             \
    X(ServerInfoSchedule, 52933)           /* "Turn schedule" */                                                       \
    X(ServerInfoOptions, 52934)            /* "Options" */                                                             \
    X(ServerInfoApply, 52935)              /* "Apply the schedule to the game" */                                      \
    X(ServerInfoUnreadable, 52936)         /* "The server information message %1 cannot be read: %2" */                \
    X(TableColumnList, 53100)              /* "Columns" */                                                             \
    X(TableModeDialog, 53101)              /* "Filters and mode..." */                                                 \
    X(TableNamedFilter, 53102)             /* "Filter:" */                                                             \
    X(TableExpressionFilter, 53103)        /* "Expression:" */                                                         \
    X(TableClearFilter, 53104)             /* "Clear" */                                                               \
    X(TableCustomName, 53105)              /* "Custom"; "Custom", the name of a new custom column */                   \
    X(TableFilterManagerButton, 53106)     /* "Filters..." */                                                          \
    X(TableFilterManagerTitle, 53107)      /* "Filter manager" */                                                      \
    X(ExpressionNotCompiled, 53108)        /* "%1 does not compile: %2"; "%1: %2" (what, the compile message) */       \
    X(TableEditExpression, 53109)          /* "Edit..." */                                                             \
    X(TableAllRaces, 53110)                /* "All races" */                                                           \
    X(TableOwnRace, 53111)                 /* "Own race only" */                                                       \
    X(TableOwnedEnds, 53112)               /* "To or from planets of their race" */                                    \
    X(TableDominatedEnds, 53113)           /* "To or from planets their race dominates" */                             \
    X(TableRaceColon, 53114)               /* "Race:" */                                                               \
    X(TableOwnAlways, 53115)               /* "Own groups always" */                                                   \
    X(TableColorOtherRaces, 53116)         /* "Colour other races" */                                                  \
    X(TableWholeGroups, 53117)             /* "Figures of whole groups" */                                             \
    X(TableBySelection, 53118)             /* "Related to the selected planets" */                                     \
    X(TableHideLight, 53119)               /* "Hide light groups" */                                                   \
    X(TableBoldInOrbit, 53120)             /* "Groups in orbit in bold" */                                             \
    X(TableReachTurns, 53121)              /* "Reach in turns:" */                                                     \
    X(TableFirstFlag, 53122)               /* "First option" */                                                        \
    X(TableSecondFlag, 53123)              /* "Second option" */                                                       \
    X(TableRaceFlag, 53124)                /* "Race" */                                                                \
    X(TableNoRace, 53125)                  /* "No race" */                                                             \
    X(TableFourthFlag, 53126)              /* "Fourth option" */                                                       \
    X(TableThirdFlag, 53127)               /* "Third option" */                                                        \
    X(TableTurns, 53128)                   /* "Turns:" */                                                              \
    X(TableValue, 53129)                   /* "Value:" */                                                              \
    X(TableTarget, 53130)                  /* "Target:" */                                                             \
    X(TargetNone, 53131)                   /* "none" */                                                                \
    X(TableTargetRaces, 53132)             /* "to races" */                                                            \
    X(TableTargetPlanets, 53133)           /* "to planets" */                                                          \
    X(TableFilterStringTitle, 53134)       /* "Filter" */                                                              \
    X(ConsoleColorsEditTitle, 53140)       /* "Colour rule" */                                                         \
    X(ConsoleColorsSample, 53141)          /* "Sample text" */                                                         \
    X(ConsoleBackgroundLabel, 53142)       /* "Background:" */                                                         \
    X(ConsoleColorNamesLabel, 53143)       /* "Colours:" */                                                            \
    X(ConsolePickColor, 53144)             /* "Pick..." */                                                             \
    X(ConsoleCalculatorTitle, 53145)       /* "Calculator" */                                                          \
    X(ConsoleDockedCalculator, 53146)      /* "Docked calculator" */                                                   \
    X(RenameModeNameAndNumber, 53500)      /* "Name and #" */                                                          \
    X(RenameModeAppendName, 53501)         /* "Append name" */                                                         \
    X(RenameModePrependName, 53502)        /* "Prepend name" */                                                        \
    X(RenameModeNameAndCounter, 53503)     /* "Name and Num++" */                                                      \
    X(NewNamePrompt, 53504)                /* "New name:" */                                                           \
    X(NamingModePrompt, 53505)             /* "Naming:" */                                                             \
    X(PlanetInfoFirstLabel,                                                                                            \
      53510)                 /* "Size"; the first of the planet information pane's nineteen labels, in its order */    \
    X(LockProportion, 53530) /* "Lock" */                                                                              \
    X(RacesSelectorHideDead, 53540)       /* "Hide dead races" */                                                      \
    X(RacesSelectorAll, 53541)            /* "All races" */                                                            \
    X(RacesSelectorApply, 53542)          /* "Apply" */                                                                \
    X(ProductionPlanetsLabel, 53600)      /* "Planets:" */                                                             \
    X(ProductionMassLabel, 53601)         /* "Mass per turn:" */                                                       \
    X(ProductionCapital, 53602)           /* "Capital"; then three more production choices, in the dialog's order */   \
    X(ProductionYieldLabel, 53606)        /* "Yield:" */                                                               \
    X(ProductionOnlySuitable, 53607)      /* "Only ships built with little waste" */                                   \
    X(ProductionWasteLabel, 53608)        /* "Allowed waste, % of the mass per turn:" */                               \
    X(ProductionBadName, 53609)           /* "The name "%1" cannot stand in an order line: it i..." */                 \
    X(SimulatorSidesMenu, 53610)          /* "Add to the simulator side" */                                            \
    X(PlanetCalcTurnsLabel, 53611)        /* "Turns:" */                                                               \
    X(PlanetDevRulesFilter, 53612)        /* "PlanetDev rules (*.pdr);;All files (*)" */                               \
    X(OptionsTitle, 54000)                /* "Options" */                                                              \
    X(OptionsApply, 54001)                /* "Apply" */                                                                \
    X(OptionsAdd, 54002)                  /* "Add" */                                                                  \
    X(OptionsDelete, 54003)               /* "Delete" */                                                               \
    X(OptionsCopy, 54004)                 /* "Copy" */                                                                 \
    X(OptionsDeleteAll, 54005)            /* "Delete all" */                                                           \
    X(OptionsRestoreColors, 54006)        /* "Default colours" */                                                      \
    X(OptionsBrowse, 54007)               /* "Browse..." */                                                            \
    X(OptionsTransportUnavailable, 54008) /* "The transport settings cannot be edited now: the..." */                  \
    X(OptionsNameTaken, 54009)            /* "Another race of this game has that name. Type ano..." */                 \
    X(OptionsBadPassword, 54010)          /* "A password needs more than three letters, digits,..." */                 \
    X(OptionsBadName, 54011)              /* "A race name starts with a letter or digit. The ol..." */                 \
    X(OptionsPreset, 54012)               /* "Key set:" */                                                             \
    X(OptionsGamesText, 54013)            /* "Choose one of the open games below to edit its se..." */                 \
    X(OptionsDestination, 54014)          /* "Destination"; the hot keys' destination column */                        \
    X(OptionsSmoothText, 54020)           /* "Smooth text on the map"; then four more of the map page's check boxes */ \
    X(OptionsDashedSelection, 54021)      /* "Draw the selection as a dashed rectangle" */                             \
    X(OptionsAutoColumns, 54022)          /* "Automatic column widths in tables" */                                    \
    X(OptionsMarkedRowColors, 54023)      /* "Keep row colours on marked rows" */                                      \
    X(OptionsRightClickCentres, 54024)    /* "A right click centres the map (its menu opens fro..." */                 \
    X(OptionsEscapeCloses, 54025)         /* "The map window closes on the Escape key" */                              \
    X(OptionsQuality, 54026)              /* "Map quality" */                                                          \
    X(OptionsQualityLow, 54027)           /* "Low"; then normal and high */                                            \
    X(OptionsQualityNormal, 54028)        /* "Normal" */                                                               \
    X(OptionsQualityHigh, 54029)          /* "High" */                                                                 \
    X(OptionsObjectsSize, 54030)          /* "Size of map objects" */                                                  \
    X(OptionsZoomStep, 54031)             /* "Zoom step" */                                                            \
    X(OptionsRadius, 54032)               /* "Radius" */                                                               \
    X(OptionsConfirmFirst, 54040)         /* "Ask before closing the program"; eight, one per confirmation bit */      \
    X(OptionsBackgroundShow, 54050)       /* "Show a picture under the map" */                                         \
    X(OptionsUseDefault, 54051)           /* "Use the program's settings" */                                           \
    X(OptionsPicture, 54052)              /* "Picture" */                                                              \
    X(OptionsScaleX, 54053)               /* "Scale X"; then scale Y, offset X and Y */                                \
    X(OptionsScaleY, 54054)               /* "Scale Y" */                                                              \
    X(OptionsOffsetX, 54055)              /* "Offset X" */                                                             \
    X(OptionsOffsetY, 54056)              /* "Offset Y" */                                                             \
    X(OptionsLevel, 54057)                /* "Level" */                                                                \
    X(OptionsImages, 54058)               /* "Images (*.png *.gif *.bmp *.jpg *.jpeg);;All file..." */                 \
    X(OptionsAIShell, 54060)              /* "Shell" */                                                                \
    X(OptionsAIExe, 54061)                /* "Program" */                                                              \
    X(OptionsAIParameters, 54062)         /* "Parameters" */                                                           \
    X(OptionsAIDirectory, 54063)          /* "Folder" */                                                               \
    X(OptionsAIEnable, 54064)             /* "Run the automated player after each report" */                           \
    X(OptionsAIAutoRun, 54065)            /* "Send its orders at once" */                                              \
    X(OptionsAIUseDefault, 54066)         /* "Use the program's settings" */                                           \
    X(OptionsAIBuiltIn, 54067)            /* "Built-in automated player" */                                            \
    X(OptionsAIExternal, 54068)           /* "External program" */                                                     \
    X(OptionsAIPrograms, 54069)           /* "Executable files (*.exe *.com *);;All files (*)" */                      \
    X(OptionsAIChooseFolder, 54070)       /* "Folder of the automated player" */                                       \
    X(OptionsRuleFirst, 54080)            /* "Fleet transporting"; 21, one per rule bit */                             \
    X(OptionsDate, 54110)                 /* "Date" */                                                                 \
    X(OptionsDayFirst, 54111)             /* "Sunday"; seven, Sunday first */                                          \
    X(OptionsTimesGmt, 54118)             /* "Times in GMT" */                                                         \
    X(ImportReady, 57345)                 /* "Ready" */

namespace STRID {
enum : int {
#define ZELK_STRID_ENTRY(name, id) name = id,
    ZELK_STRING_IDS(ZELK_STRID_ENTRY)
#undef ZELK_STRID_ENTRY
};
}  // namespace STRID

#pragma once
// String ids of the map's tool panels and note editor (their texts are in the language's string table).
namespace MAPPANELTEXT {
enum : int {
    OPTION_FIRST = 62600,  // the sixteen switches, in the switches panel's order
    SEARCH_LABEL = 62620,
    SEARCH_BUTTON = 62621,
    GRID_RADIUS = 62622,
    GRID_SWITCH = 62623,
    RULE_NEW = 62624,
    RULE_DELETE = 62625,
    RULE_ON = 62626,
    RULE_USE_TEXT = 62627,
    RULE_USE_SHOW_IF = 62628,
    RULE_USE_FLAG = 62629,
    RULE_NAME = 62630,
    RULE_KEY = 62631,
    RULE_FIELD_FIRST = 62632,  // the eight expression fields, in the editor's field order
    RULE_FLAG = 62640,
    RULE_COLOUR_MODE = 62641,
    RULE_COLOUR_OWN = 62642,  // the three colour modes
    RULE_APPLY = 62645,
    RULE_NAME_TAKEN = 62646,
    RULE_NOT_COMPILED = 62647,
    NOT_IMPLEMENTED = 62648,
};
// The map's context menu, its route kinds and the strip's menu.
enum EMenuText : int {
    MENU_RENAME = 62650,
    MENU_PRODUCTION = 62651,
    MENU_DESIGNS = 62652,
    MENU_MOVE_TARGET = 62653,
    MENU_ROUTE = 62654,
    MENU_CANCEL_ROUTES = 62655,
    MENU_CANCEL_CAP = 62656,  // the three cargo kinds, in order
    MENU_PEACE = 62659,
    MENU_WAR = 62660,
    MENU_RACE_COLOUR = 62661,
    MENU_OWNERS_TO_MAIL = 62662,
    MENU_HYPERCAST_ONE = 62663,
    MENU_HYPERCAST_MANY = 62664,
    MENU_PLANETS_TO_VIEW = 62665,
    MENU_BATTLES_TO_VIEWER = 62666,
    MENU_SIMULATOR = 62667,
    MENU_SIMULATOR_FIRST = 62668,
    MENU_SIMULATOR_SECOND = 62669,
    ROUTE_CAP = 62670,  // the four route kinds, in order
    STRIP_LINE_ONE = 62674,
    STRIP_LINE_SEVERAL = 62675,
    STRIP_LINE_NONE = 62676,
    STRIP_RESET = 62677,
    STRIP_BUTTON_FIRST = 62678,  // the five strip buttons' names, in the strip's order
    BOOKMARKS_EMPTY = 62683,     // what the bookmarks panel says while it holds none
    TOOL_WHOLE_MAP = 62684,      // the map frame's tool bar: zoom to fit, note editing, its title
    TOOL_NOTES = 62685,
    TOOL_BAR = 62686,
    TOOL_MORE = 62687,  // the tool bar's button for the tools it has no room for
};
}  // namespace MAPPANELTEXT

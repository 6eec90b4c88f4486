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
}

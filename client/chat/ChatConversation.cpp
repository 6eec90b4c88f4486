/*
 * Orders channel keys for the frame's maps and copies a race record into a participant.
 */
#include "client/chat/ChatConversation.h"

bool S_CHAT_CHANNEL_KEY::operator<(const S_CHAT_CHANNEL_KEY& o) const {
    if (RoomId != o.RoomId) return RoomId < o.RoomId;
    if (Signature != o.Signature) return Signature < o.Signature;
    // Keys {7, s, a} and {7, s, b} are equivalent; with id -1 they differ.
    return RoomId == -1 && Game < o.Game;
}

S_CHAT_PARTICIPANT S_CHAT_PARTICIPANT::FromRaceItem(const CHAT::S_CHAT_RACE_ITEM& item) {
    S_CHAT_PARTICIPANT p;
    p.Name = item.Name;
    p.Alias = item.Alias;
    p.State1 = item.State1;
    p.State2 = item.State2;
    p.TeamLeader = item.TeamLeader;
    p.Number = item.Number;
    p.Team = item.Team;
    return p;
}

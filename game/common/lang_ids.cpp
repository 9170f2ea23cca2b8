// The arguments each caller formats into its string (see lang_ids.h).
#include "common/lang_ids.h"

// The result is compared with lang_conversions(text, exact 0), and a mismatch makes lang_get
// return "". A text "%s killed %s (%s)" normalizes to "%s%s%s" and passes for LANG_KILL_LINE; one
// with a "%d" in it is refused.
const char *lang_signature(int id)
{
    // Ids are grouped by argument list, and several groups return the same list, so moving an id
    // between cases changes which translations are accepted.
    switch (id) {
    case LANG_KILL_LINE: return "%s%s%s";
    case LANG_INTEL_CAPTURED:
    case LANG_TERRITORY_CAPTURED:
    case LANG_INTEL_DROPPED:
    case LANG_INTEL_TAKEN:
    case LANG_PLAYER_JOINED:
    case LANG_CAPTURING:
    case LANG_MAP_REFUSED:
    case LANG_MAP_TOO_LARGE:
    case LANG_MAP_CHANGE_CANCELLED:
    case LANG_ERR_SETTINGS_FILE:
    case LANG_LANGUAGE_FALLBACK:
    case LANG_ERR_FONT:
    case LANG_PICTURE_SKIPPED:
    case LANG_SOUND_SKIPPED: return "%s%s";
    case LANG_BANLIST_UNREADABLE:
    case LANG_ADMINLIST_UNREADABLE:
    case LANG_LOG_WRITE_FAILED: return "%s%s";
    case LANG_BAN_NOT_WRITTEN:
    case LANG_ADMIN_NOT_WRITTEN: return "%s%s%s";
    case LANG_ACCESS_NUL: return "%s%d";
    case LANG_KILL_TEAM_CHANGE:
    case LANG_KILL_FALL:
    case LANG_ADMIN_GRANTED:
    case LANG_PLAYER_BANNED:
    case LANG_PLAYER_LEFT:
    case LANG_PLAYER_KICKED:
    case LANG_KILL_WEAPON_CHANGE:
    case LANG_TEAM_WINS:
    case LANG_VOTEKICK_STARTED:
    case LANG_MAP_UNREADABLE:
    case LANG_MAP_INVALID:
    case LANG_BAD_PORT:
    case LANG_ERR_BAD_ADDRESS:
    case LANG_MAP_MISSING:
    case LANG_BAD_LANGUAGE:
    case LANG_SETTINGS_MISSING:
    case LANG_LANGUAGE_FILE_FAILED:
    case LANG_CFG_UNREADABLE: return "%s";
    case LANG_SETTINGS_REFUSED: return "%s%s";
    case LANG_SETTINGS_UNKNOWN_SECTION:
    case LANG_SETTINGS_UNKNOWN_KEY:
    case LANG_SETTINGS_NO_SECTION:
    case LANG_SETTINGS_MODE: return "%s%d%s";
    case LANG_SETTINGS_NOT_NUMBER: return "%s%d%s%s%d";
    // This id takes seven arguments, in the order file, line, key, value, lowest, highest and
    // value in use.
    case LANG_SETTINGS_OUT_OF_RANGE: return "%s%d%s%s%d%d%d";
    case LANG_SETTINGS_NOT_SWITCH: return "%s%d%s%s";
    case LANG_SETTINGS_CUT: return "%s%d%s%d%s";
    case LANG_SETTINGS_MORE: return "%d%s";
    case LANG_GAME_CTF:
    case LANG_GAME_TC:
    // Order counts: a translation that puts the slots before the map name normalizes to "%d%s" and
    // is refused.
    case LANG_REGISTER_ON: return "%s%d";
    case LANG_CFG_TOO_LARGE:
    case LANG_CFG_NUL:
    case LANG_CFG_SECTION:
    case LANG_CFG_SYNTAX: return "%d";
    case LANG_CFG_CONTROL: return "%d%s";
    case LANG_CFG_LONG: return "%d%d";
    case LANG_NO_SUCH_PLAYER:
    case LANG_LOG_REMOVED:
    case LANG_STOP_SIGNAL: return "%s";
    case LANG_PLAYER_JOINED_TEAM: return "%d%s%s";
    case LANG_HOST_CREATE_FAILED: return "%d%s";
    case LANG_FOG_SET: return "%d%d%d";
    case LANG_MAP_CHANGE_SCHEDULED: return "%s%d";
    case LANG_VOTES_NEEDED:
    case LANG_SERVER_STARTED:
    case LANG_ID_BANNED:
    case LANG_ID_LEFT:
    case LANG_ID_KICKED:
    case LANG_ID_ADMIN_GRANTED:
    case LANG_WEAPON_CHOICE:
    case LANG_SPECTATOR_CHOICE:
    case LANG_LANGUAGE_INDEX_FALLBACK:
    case LANG_VOLUME: return "%d";
    case LANG_PLAYER_CONNECTED: return "%d%s";
    case LANG_TEAM_CHOICE: return "%d%s";
    // Normalization keeps the conversion letter (only %i becomes %d), so a translation writing %d
    // here is refused.
    case LANG_PUBLIC_IP: return "%u";
    // Plain texts and ids outside the table get "", and lang_get then returns their text without
    // checking it.
    default: return "";
    }
}

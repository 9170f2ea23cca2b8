// "config.ini" and "controls.ini": every key with its default and clamp here.
#include "client/game_settings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "common/lang.h"
#include "common/lang_ids.h"
#include "platform/plat_input.h"

// Filled by game_read_settings; config is held until game_free_settings.
ClientSettings client_settings;
KeyBindings key_bindings;
const char *control_names[CTL_COUNT];

// Names in Control order; each becomes the key "controls:" + name.
static const char *const control_name_table[CTL_COUNT] = {
    "move_forward", "move_backward", "move_left", "move_right", "jump", "crouch", "sneak",
    "sprint", "view_map", "reload", "cube_color_up", "cube_color_down", "cube_color_left",
    "cube_color_right", "cube_color_sample", "quit_game", "save_map", "volume_up",
    "volume_down", "show_mouse", "view_score", "change_team", "change_weapon", "last_weapon",
    "toggle_graph",
};

// Default scan codes in the same order as the names; the last is the fixed toggle_graph key.
const int32_t control_defaults[CTL_COUNT] = {
    17, 31, 30, 32, 57, 29, 42, 47, 50, 19, 200, 208, 203,
    205, 18, 1, 59, 78, 74, 63, 15, 51, 52, 16, CTL_TOGGLE_GRAPH_KEY,
};

static int32_t game_clamp_int(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Reads an integer key, clamps it into lo..hi and writes the kept value back.
static int32_t game_setting_int(ConfigDict *d, const char *key, int32_t def, int32_t lo, int32_t hi)
{
    int32_t v = game_clamp_int(cfg_get_int(d, key, def), lo, hi);
    char text[16];
    // Writing the clamped value back makes the saved file hold what is used, for example "vol=15"
    // is saved as "vol=10".
    snprintf(text, sizeof text, "%d", v);
    cfg_set(d, key, text);
    return v;
}

void game_init_control_names()
{
    for (int i = 0; i < CTL_COUNT; i++) control_names[i] = control_name_table[i];
}

char *game_key_name(const KeyboardDevice *device, int scan_code, char out[4])
{
    char name[32];
    // Copies at most 4 bytes and zero-fills the rest, so a name of 4 or more bytes has no
    // terminating zero.
    keyboardkeyname(device, scan_code, name, sizeof name);
    size_t n = strnlen(name, 4);
    std::memcpy(out, name, n);
    std::memset(out + n, 0, 4 - n);
    return out;
}

// For example, 5 gives 0.0025 and 10 gives 0.005.
float game_sensitivity_scale(float sensitivity) { return sensitivity / 10.0f * 0.005f; }

static void game_set_name(const char *name)
{
    // snprintf cuts the name to fit the buffer with its zero; null gives an empty name.
    snprintf(client_settings.name, sizeof client_settings.name, "%s", name ? name : "");
}

static char settings_refusal[1024];

const char *game_settings_refusal() { return settings_refusal; }

// Reads a settings file whole. A file that cannot be read whole is neither
// used in part nor written over: its refusal (the file's full path and the
// line at fault) is kept for the start-up box, and the player mends the line.
static int game_settings_file(const char *file, ConfigDict **out)
{
    CfgProblem problem;
    const int r = cfg_read(file, out, &problem, nullptr, nullptr);
    // Only CFG_READ_BAD refuses. A missing file passes and may leave *out null, which
    // game_read_settings covers with cfg_new.
    if (r != CFG_READ_BAD) return 1;
    char where[4096 + 64], why[256];
    // A relative name is joined to the working folder for the message; if getcwd fails, the name
    // is shown as given.
    if (file[0] != '/' && getcwd(where, 4096)) {
        const size_t n = std::strlen(where);
        snprintf(where + n, sizeof where - n, "/%s", file);
    } else {
        snprintf(where, sizeof where, "%s", file);
    }
    cfg_problem_text(&problem, why, sizeof why);
    // lang_get_or gives the English text when no language string is loaded.
    snprintf(settings_refusal, sizeof settings_refusal,
             lang_get_or(LANG_ERR_SETTINGS_FILE, "The settings file %s cannot be used: %s.\nIt is left as it is: "
                                                 "mend it, or remove it to start again from the defaults."),
             where, why);
    return 0;
}

int game_read_settings()
{
    ClientSettings &s = client_settings;
    // Freed before reading, so after a refusal config stays null.
    cfg_free(s.config);
    s.config = nullptr;
    if (!game_settings_file(GAME_CONFIG_FILE, &s.config)) return 0;
    if (!s.config) s.config = cfg_new();
    ConfigDict *d = s.config;
    // Adds the "client" section entry before its keys are written back.
    cfg_set(d, "client", nullptr);

    s.xres = game_setting_int(d, "client:xres", 800, GAME_MIN_XRES, GAME_MAX_XRES);
    s.yres = game_setting_int(d, "client:yres", 600, GAME_MIN_YRES, GAME_MAX_YRES);
    s.volume = game_setting_int(d, "client:vol", 10, 0, GAME_MAX_VOLUME);
    // The full int32 range keeps any value but still writes the key back, so a missing key is
    // saved with its default.
    s.invert_y = game_setting_int(d, "client:inverty", 0, INT32_MIN, INT32_MAX);

    // NaN would pass any clamp and turn every look step into NaN.
    double sens = cfg_get_double(d, "client:mouse_sensitivity", 5.0);
    if (std::isnan(sens)) sens = 5.0;
    // Clamps into 0..10, which also covers infinities: for example 12.5 becomes 10 and -inf
    // becomes 0.
    s.mouse_sensitivity = (float)(sens < 0.0 ? 0.0 : (sens > 10.0 ? 10.0 : sens));
    char text[64];
    // "%f" writes six decimals, for example "5.000000".
    snprintf(text, sizeof text, "%f", (double)s.mouse_sensitivity);
    cfg_set(d, "client:mouse_sensitivity", text);
    s.look_factor = game_sensitivity_scale(s.mouse_sensitivity);

    s.windowed = game_setting_int(d, "client:windowed", 0, INT32_MIN, INT32_MAX);
    game_set_name(cfg_get_string(d, "client:name", GAME_DEFAULT_NAME));
    // Writes back the name as cut to GAME_NAME_SIZE - 1 characters.
    cfg_set(d, "client:name", s.name);
    s.language = game_setting_int(d, "client:language", 0, INT32_MIN, INT32_MAX);
    s.show_news = game_setting_int(d, "client:show_news", 1, INT32_MIN, INT32_MAX);

    // Saved once, after every key has been written back.
    cfg_save(d, GAME_CONFIG_FILE);
    return 1;
}

// A scan code indexes the 256-entry key tables: only a plain decimal number
// 1..255 is taken.
static int32_t game_scan_code(const char *text, int32_t def)
{
    if (!text) return def;
    while (*text == ' ' || *text == '\t') text++;
    // The first non-blank character must be a digit, so signs and empty text take the default.
    if (*text < '0' || *text > '9') return def;
    char *end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 10);
    while (*end == ' ' || *end == '\t') end++;
    // Trailing blanks pass; other trailing text, overflow (errno) or a value outside 1..255 take
    // the default. For example, " 42 " gives 42, "0x1E" stops at 'x' and gives def, and "300"
    // gives def.
    if (errno || *end || v < 1 || v > 255) return def;
    return (int32_t)v;
}

int game_read_controls()
{
    // The names are filled first because the keys below are built from them.
    game_init_control_names();
    ConfigDict *&d = client_settings.controls;
    cfg_free(d);
    d = nullptr;
    const int ok = game_settings_file(GAME_CONTROLS_FILE, &d);
    for (int i = 0; i < CTL_READ_COUNT; i++) {
        char key[CFG_KEY_SIZE];
        cfg_key("controls:", control_names[i], key);
        // Bindings are filled even after a refusal, so each control still has its default.
        key_bindings.key[i] = game_scan_code(cfg_get_string(d, key, nullptr), control_defaults[i]);
    }
    // The last control is set after the loop and does not come from the file.
    key_bindings.key[CTL_TOGGLE_GRAPH] = CTL_TOGGLE_GRAPH_KEY;
    return ok;
}

int game_save_name(const char *name)
{
    game_set_name(name);
    // Creates an empty dictionary when none was read, so cfg_save_name always has one.
    if (!client_settings.config) client_settings.config = cfg_new();
    return cfg_save_name(client_settings.config, GAME_CONFIG_FILE, client_settings.name);
}

void game_free_settings()
{
    cfg_free(client_settings.config);
    cfg_free(client_settings.controls);
    client_settings.config = nullptr;
    client_settings.controls = nullptr;
}

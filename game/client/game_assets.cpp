/*
 * Builds the 64-entry block palette from eight base colours, then the 64 × 64 colour picker and
 * the 8 × 8 frame and mask drawn from it. Loads the fixed-size PNG pictures and the HUD bitmaps; a
 * picture that fails is left null and reported on standard error. Loads the 37 kv6 models into
 * model_table, paints team colours, moves the held tools' pivots and checks the body sizes, and
 * stops at the first failure through game_fatal_text. Each loader frees what the previous load
 * left before it starts, so it can run again, and the overview map is redrawn from map queries
 * whenever it is called.
 */
#include "client/game_assets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/game_fatal.h"
#include "client/game_objects.h"
#include "client/game_state.h"
#include "renderer/vox_png.h"
#include "common/data_file.h"
#include "common/kv6.h"
#include "common/lang.h"
#include "common/lang_ids.h"
#include "common/map_query.h"
#include "common/model_table.h"
#include "common/player.h"
#include "common/weapon.h"
#include "platform/plat_bitmap.h"

uint32_t block_palette[PALETTE_SIZE];
uint32_t palette_picker[PICKER_SIZE * PICKER_SIZE];
uint32_t palette_frame[PICKER_FRAME_SIZE * PICKER_FRAME_SIZE];
uint32_t palette_frame_mask[PICKER_FRAME_SIZE * PICKER_FRAME_SIZE];
uint32_t overview_map[OVERVIEW_SIZE * OVERVIEW_SIZE];
GameImages game_images;

const char *const model_names[MODEL_SLOT_COUNT] = {
    "SPADE_3", "BLOCK_3", "SEMI_3", "SMG_3", "SHOTGUN_3", "GRENADE_3",
    "SPADE", "BLOCK", "SEMI", "SMG", "SHOTGUN", "GRENADE",
    "PLAYERHEAD_B", "PLAYERTORSO_B", "PLAYERTORSOC_B", "PLAYERARMS_B", "PLAYERLEG_B", "PLAYERLEGC_B", "PLAYERDEAD_B",
    "PLAYERHEAD_G", "PLAYERTORSO_G", "PLAYERTORSOC_G", "PLAYERARMS_G", "PLAYERLEG_G", "PLAYERLEGC_G", "PLAYERDEAD_G",
    "INTEL_B", "INTEL_G", "CP_B", "CP_G", "CP_N",
    "SEMITRACER", "SMGTRACER", "SHOTGUNTRACER",
    "SEMICASING", "SMGCASING", "SHOTGUNCASING",
};

const GamePictureFile game_picture_files[PIC_COUNT] = {
    {"png/knumb.png", 24, 352}, {"png/semi.png", 800, 600}, {"png/smg.png", 800, 600},
    {"png/shotgun.png", 800, 600}, {"png/splash.png", 800, 600}, {"png/white.png", 4, 4},
    {"png/target.png", 16, 16},
};

const char *const hud_bitmap_files[BMP_COUNT] = {
    "png/indicator.bmp", "png/player.bmp", "png/intel.bmp", "png/command.bmp",
    "png/medical.bmp",   "png/tracer.bmp", "png/health.bmp", "png/block.bmp",
    "png/semi.bmp",      "png/shotgun.bmp", "png/smg.bmp",   "png/grenade.bmp",
};

Bitmap *hud_bitmaps[BMP_COUNT];

// ---- palette -----------------------------------------------------------------

static const float palette_base[8][3] = {
    {127.5f, 127.5f, 127.5f}, {255.0f, 0.0f, 0.0f}, {255.0f, 127.5f, 0.0f}, {255.0f, 255.0f, 0.0f},
    {0.0f, 255.0f, 0.0f},     {0.0f, 255.0f, 255.0f}, {0.0f, 0.0f, 255.0f}, {255.0f, 0.0f, 255.0f},
};

// Shades 0..3 darken the channel, 4..7 lighten it, in single precision.
static uint32_t palette_channel(float c, int shade)
{
    // Worked values, truncated to integers: for c 255, shade 0 gives 255/4 − 255/8 = 31.875 → 31,
    // shade 3 gives 223, shade 4 gives 255; for c 0, shades 0..3 give 0 and shade 7 gives 255 −
    // 31.875 → 223; for c 127.5, shade 0 gives 15 and shade 7 gives 239.
    float v;
    if (shade < 4) {
        float k = (float)(shade + 1);
        v = k * c / 4.0f - c / 8.0f;
    } else {
        float k = (float)(shade - 3);
        v = k * (255.0f - c) / 4.0f + c - (255.0f - c) / 8.0f;
    }
    // The float goes through int32_t first, so the fraction is cut off toward zero before it
    // becomes a channel byte.
    return (uint32_t)(int32_t)v;
}

void game_build_palette()
{
    // Index b × 8 + s puts each base colour's eight shades side by side, red in bits 16..23, green
    // in 8..15 and blue in 0..7, with the top byte left 0.
    for (int b = 0; b < 8; b++)
        for (int s = 0; s < 8; s++)
            block_palette[b * 8 + s] = palette_channel(palette_base[b][0], s) << 16 |
                                       palette_channel(palette_base[b][1], s) << 8 |
                                       palette_channel(palette_base[b][2], s);
    // The picker is an 8 × 8 grid of 8-pixel cells: row y/8 is the base colour and column x/8 the
    // shade. Only the inner 6 × 6 pixels of a cell are filled, forced opaque; the one-pixel rim
    // stays 0. Example: pixel (10, 20) lies inside cell (1, 2), so it shows palette entry 17.
    for (int y = 0; y < PICKER_SIZE; y++)
        for (int x = 0; x < PICKER_SIZE; x++) {
            bool inside = x % 8 != 0 && x % 8 != 7 && y % 8 != 0 && y % 8 != 7;
            palette_picker[y * PICKER_SIZE + x] = inside ? block_palette[(y / 8) * 8 + x / 8] | 0xFF000000u : 0;
        }
    // The frame is a one-pixel opaque black outline of an 8 × 8 square, and its mask has every bit
    // set on that outline and 0 inside, matching one picker cell.
    for (int y = 0; y < PICKER_FRAME_SIZE; y++)
        for (int x = 0; x < PICKER_FRAME_SIZE; x++) {
            bool border = x == 0 || x == 7 || y == 0 || y == 7;
            palette_frame[y * PICKER_FRAME_SIZE + x] = border ? 0xFF000000u : 0;
            palette_frame_mask[y * PICKER_FRAME_SIZE + x] = border ? 0xFFFFFFFFu : 0;
        }
}

// ---- pictures ------------------------------------------------------------------

// The game goes on without a picture it cannot use (the drawing skips it),
// but says which one and why.
static void game_picture_skipped(const char *file)
{
    char why[256], line[512];
    // data_problem_text writes the reason for this file into why; the translated format, or the
    // English fallback, takes the file name and then that reason.
    data_problem_text(file, why, sizeof why);
    snprintf(line, sizeof line,
             lang_get_or(LANG_PICTURE_SKIPPED, "The picture file %s cannot be used: %s. The game goes on without it."),
             file, why);
    fprintf(stderr, "%s\n", line);
}

static void game_load_picture(int picture, uint32_t **out)
{
    const GamePictureFile &p = game_picture_files[picture];
    // Decodes at the table's width and height, not the file's own, and a null result is only
    // reported, so the pointer stays null for the drawing to skip.
    loadpngfile(p.file, out, p.width, p.height);
    if (!*out) game_picture_skipped(p.file);
}

void game_load_images()
{
    GameImages &g = game_images;
    // Freeing first lets this run again without leaking, and clears the weapon table's borrowed
    // scope pointers.
    game_free_images();
    game_load_picture(PIC_DIGITS, &g.digit_strip);
    // Glyphs are not separate allocations: each points 24 × 32 = 768 pixels further into the
    // strip, so glyph 3 starts at pixel 2304. The 11 glyphs × 32 rows make the strip's 352 rows,
    // and a missing strip leaves every glyph null.
    for (int i = 0; i < DIGIT_GLYPHS; i++) g.digit[i] = g.digit_strip ? g.digit_strip + 24 * 32 * i : nullptr;
    game_load_picture(PIC_SCOPE_SEMI, &g.scope[WEAPON_SEMI]);
    game_load_picture(PIC_SCOPE_SMG, &g.scope[WEAPON_SMG]);
    game_load_picture(PIC_SCOPE_SHOTGUN, &g.scope[WEAPON_SHOTGUN]);
    game_load_picture(PIC_SPLASH, &g.splash);
    game_load_picture(PIC_WHITE, &g.white);
    game_load_picture(PIC_TARGET, &g.target);
    // The weapon table borrows these pointers; game_free_images nulls them before it frees the
    // pictures.
    for (int w = 0; w < WEAPON_COUNT; w++) weapon_table[w].scope_image = g.scope[w];
    for (int i = 0; i < BMP_COUNT; i++) {
        // Bitmaps load in HudBitmap order, and a failed one stays null in its slot.
        hud_bitmaps[i] = loadbitmap(hud_bitmap_files[i]);
        if (!hud_bitmaps[i]) game_picture_skipped(hud_bitmap_files[i]);
    }
}

void game_free_images()
{
    GameImages &g = game_images;
    // The borrowed scope pointers are cleared first, so the weapon table never holds a freed
    // picture.
    for (int w = 0; w < WEAPON_COUNT; w++) weapon_table[w].scope_image = nullptr;
    std::free(g.digit_strip);
    for (int i = 0; i < 3; i++) std::free(g.scope[i]);
    std::free(g.splash);
    std::free(g.white);
    std::free(g.target);
    // Resetting the whole record also nulls the digit[] pointers into the freed strip, and
    // std::free of null does nothing, so a second call is harmless.
    g = GameImages{};
    for (Bitmap *&b : hud_bitmaps) {
        freebitmap(b);
        b = nullptr;
    }
}

// ---- models ----------------------------------------------------------------------

int game_model_team_slot(const char *name)
{
    // Worked cases: "PLAYERHEAD_G" ends in 'G' → 1; "INTEL_B" → 0; "CP_N" ends in 'N' → -1;
    // "SMGTRACER" has no '_' → -1; an empty name → -1.
    size_t n = std::strlen(name);
    if (n == 0 || !std::strchr(name, '_') || name[n - 1] == 'N') return -1;
    return name[n - 1] == 'G' ? 1 : 0;
}

void game_paint_team_colour(Kv6Model *model, uint32_t team_colour)
{
    if (!model) return;
    // Each channel is halved and truncated. Example: team colour 0xFF8040 gives 127, 64 and 32, so
    // black voxels become 0x7F4020, with the top byte of their colour word set to 0.
    uint32_t r = (uint32_t)(((team_colour >> 16) & 255) * 0.5f);
    uint32_t g = (uint32_t)(((team_colour >> 8) & 255) * 0.5f);
    uint32_t b = (uint32_t)((team_colour & 255) * 0.5f);
    uint32_t half = r << 16 | g << 8 | b;
    for (int32_t i = 0; i < model->voxelcount; i++)
        if ((model->voxels[i].colour & 0xFFFFFFu) == 0) model->voxels[i].colour = half;
}

// Pivot offsets added to the first-person tool models after each load; the models are loaded fresh
// each time, so the shifts never pile up.
struct PivotShift {
    int slot;
    float dx, dy, dz;
};
static const PivotShift held_pivot_shift[] = {
    {MODEL_SPADE_3, 6, -12, 2}, {MODEL_BLOCK_3, 5, -13, 0}, {MODEL_GRENADE_3, 5, -13, 0},
    {MODEL_SEMI_3, 6, -18, 0},  {MODEL_SMG_3, 6, -18, 0},   {MODEL_SHOTGUN_3, 6, -18, 0},
};

// Expected x, y and z sizes of six body models, counted from a team's head slot. In model_names
// order, offsets 0..5 run from the head to LEGC, and the DEAD model at offset 6 is not checked.
struct BodySize {
    int offset; // from the team's head slot
    int32_t x, y, z;
};
static const BodySize body_sizes[] = {
    {0, 6, 6, 6}, {1, 8, 4, 9}, {2, 8, 8, 7}, {3, 12, 10, 6}, {4, 3, 5, 12}, {5, 3, 7, 8},
};

void game_free_models()
{
    // Player sprites point into the table: none may keep a freed model.
    for (int i = 0; i < PLAYER_MAX; i++)
        for (int s = 0; s < SPRITE_COUNT; s++) player_table[i].sprites[s].model = nullptr;
    // Each slot is nulled after discardmodel, so a second call, or a load that stops early, leaves
    // no freed pointers.
    for (int i = 0; i < MODEL_SLOT_COUNT; i++) {
        discardmodel(model_table[i]);
        model_table[i] = nullptr;
    }
}

// Set by the kv6 handler, so a null from loadkv6 that the loader already reported is not reported
// a second time.
static int game_kv6_failed;

static void game_kv6_fatal(const char *text)
{
    game_kv6_failed = 1;
    // The flag is set before the text goes on, so it holds even if the handler returns.
    game_fatal_text(text);
}

int game_load_models()
{
    game_clear_world_objects();
    game_free_models();
    // The handler is installed, and the flag cleared, at each load, before any model is read.
    kv6_set_fatal_handler(game_kv6_fatal);
    game_kv6_failed = 0;
    for (int i = 0; i < MODEL_SLOT_COUNT; i++) {
        char path[64];
        // Example path: "kv6/PLAYERTORSOC_B.kv6", 22 characters, well inside the 64 bytes.
        snprintf(path, sizeof path, "kv6/%s.kv6", model_names[i]);
        model_table[i] = loadkv6(path);
        if (!model_table[i]) {
            // The loader reports its own failures; a failed allocation is silent.
            if (!game_kv6_failed) {
                char text[128];
                snprintf(text, sizeof text, "could not load kv6 file %s", path);
                game_fatal_text(text);
            }
            // Stops at the first failure: earlier slots stay loaded and later ones stay null, so
            // callers must not use the table after a 0.
            return 0;
        }
        int slot = game_model_team_slot(model_names[i]);
        // Team colours are read from client_state at load time; a later colour change shows only
        // after another load.
        if (slot >= 0) game_paint_team_colour(model_table[i], client_state.team[slot].colour);
    }
    // Runs only once all slots are loaded, so each model here is non-null.
    for (const PivotShift &p : held_pivot_shift) {
        Kv6Model *m = model_table[p.slot];
        m->xpivot += p.dx;
        m->ypivot += p.dy;
        m->zpivot += p.dz;
    }
    static const int team_heads[2] = {MODEL_HEAD_B, MODEL_HEAD_G};
    for (int head : team_heads)
        for (const BodySize &b : body_sizes) {
            const Kv6Model *m = model_table[head + b.offset];
            // Every size is checked on both teams' models; one mismatch is fatal, even though all
            // the models are already loaded and painted.
            if (m->xsize != b.x || m->ysize != b.y || m->zsize != b.z) {
                game_fatal(LANG_ERR_MODEL_SIZE);
                return 0;
            }
        }
    return 1;
}

// ---- overview map ------------------------------------------------------------------

void hud_build_overview_map()
{
    // Pixel (x, y) is grid colour when x or y is a multiple of 64; for example (64, 10) is grid
    // and (65, 10) is map.
    for (int32_t y = 0; y < OVERVIEW_SIZE; y++)
        for (int32_t x = 0; x < OVERVIEW_SIZE; x++) {
            uint32_t pixel = OVERVIEW_GRID_COLOUR;
            if (x % 64 != 0 && y % 64 != 0) {
                // The colour of the column's ground cell is copied as it is; a null pointer gives
                // 0.
                const VoxelColour *c = map_colour_ptr(x, y, map_ground_z(x, y));
                pixel = c ? *c : 0;
            }
            overview_map[y * OVERVIEW_SIZE + x] = pixel;
        }
}

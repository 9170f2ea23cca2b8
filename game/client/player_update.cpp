/*
 * Runs each frame's player pass: the local player and near, valid remote players move in the
 * server's steps with jump and landing sounds, make footsteps and use their tools, and dead bodies
 * drift and bounce. The local player may be moved earlier in the frame by game_move_local_player;
 * local_moved_at records the frame's game_time so the pass does not move that player twice, and
 * the pass resets it. block_cursor and block_line_end hold the block tool's aimed cells between
 * frames and are read by game_block_line_cells. Only the local player's actions send messages to
 * the server; others only get sounds, particles and timers.
 */
#include "client/player_update.h"

#include <cmath>

#include "client/game_camera.h"
#include "client/game_controls.h"
#include "client/game_main.h"
#include "client/game_particles.h"
#include "client/game_settings.h"
#include "client/game_shooting.h"
#include "client/game_state.h"
#include "client/net_client.h"
#include "common/map_damage.h"
#include "common/map_query.h"
#include "common/player_physics.h"
#include "common/protocol.h"
#include "common/timer.h"
#include "platform/plat_main.h"
#include "platform/plat_sound.h"

// The start cell of a block line; hit points into its own record, or is null when nothing
// placeable is aimed at.
BlockAim block_cursor;
// The end cell of a block line, aimed only while the secondary button is held and a start exists.
BlockAim block_line_end;

// Footsteps by the stepping player's sprint key.
static const struct {
    // Row 0 is walking, row 1 sprinting: 512 ms at volume -1500, or 386 ms at -1000.
    int32_t interval_ms;
    int32_t volume;
} footstep_table[2] = {{512, -1500}, {386, -1000}};

// The reach of the spade and the block tool: strictly within 3 of the eye
// on every axis.
static bool within_reach(const Vec3 &eye, float x, float y, float z)
{
    const float dx = eye.x - x, dy = eye.y - y, dz = eye.z - z;
    // The bounds are strict: a point exactly 3 away on any axis is out of reach.
    return dx > -3.0f && dx < 3.0f && dy > -3.0f && dy < 3.0f && dz > -3.0f && dz < 3.0f;
}

// A null player, or no local player (a negative id), gives false.
bool game_is_local(const PlayerRecord *p) { return p && local_player_id >= 0 && p->id == local_player_id; }

static bool finite3(const Vec3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
static bool in_map_box(const Vec3 &v)
{
    return v.x >= 0.0f && v.x <= 512.0f && v.y >= 0.0f && v.y <= 512.0f && v.z >= -64.0f && v.z <= 64.0f;
}

bool game_pose_valid(const PlayerRecord *p)
{
    // Both points must lie in 0..512 on x and y and -64..64 on z. The axes must be finite, and
    // forward must not be zero, since casts use it as their direction.
    if (!p || !in_map_box(p->position) || !in_map_box(p->eye)) return false;
    if (!finite3(p->right) || !finite3(p->down) || !finite3(p->forward)) return false;
    return p->forward.x != 0.0f || p->forward.y != 0.0f || p->forward.z != 0.0f;
}

void game_player_sound(const PlayerRecord *p, const char *file, int32_t volume)
{
    // The local player's sounds play flat; others play at their eye.
    if (game_is_local(p))
        playsound(file, volume);
    else
        playsound3d(file, volume, p->eye);
}

void game_drop_block_line()
{
    block_cursor.hit = nullptr;
    block_line_end.hit = nullptr;
}

int game_block_line_cells(BlockCell *start, BlockCell *end)
{
    const HitRecord *from = block_cursor.hit, *to = block_line_end.hit;
    // Returns the number of cells filled: 0 with no cursor, 1 with only a start, 2 with both. The
    // cells are the adjacent cells beside the faces hit.
    if (!from) return 0;
    *start = BlockCell{from->adj_x, from->adj_y, from->adj_z};
    if (!to) return 1;
    *end = BlockCell{to->adj_x, to->adj_y, to->adj_z};
    return 2;
}

int game_block_fits(int32_t x, int32_t y, int32_t z, const PlayerRecord *player)
{
    // z below 0 is outside the map too: the server refuses such a build.
    if ((uint32_t)z >= 62u || (uint32_t)x >= 512u || (uint32_t)y >= 512u) return 0;
    // Reach is measured to the cell's centre; a cell that the player's body occupies is refused.
    const float cx = (float)x + 0.5f, cy = (float)y + 0.5f, cz = (float)z + 0.5f;
    return within_reach(player->eye, cx, cy, cz) && !player_body_holds_cell(player, x, y, z);
}

int net_send_block_action(int32_t x, int32_t y, int32_t z, int action)
{
    // The player id and action are narrowed to a byte each.
    return net_send_msg(msg_write_block_action, BlockActionMsg{(uint8_t)local_player_id, (uint8_t)action, x, y, z});
}

Vec3 game_face_point(const HitRecord *hit, const Vec3 *eye)
{
    float x = (float)hit->x, y = (float)hit->y, z = (float)hit->z;
    // Faces 0..5 are -x, +x, -y, +y, -z, +z; the point lies 0.1 outside the face, centred on it.
    // For example, a hit on (10, 20, 30) with face 1 gives (11.1, 20.5, 30.5). Any other face
    // gives the eye.
    switch (hit->face) {
    case 0: return Vec3{x - 0.1f, y + 0.5f, z + 0.5f};
    case 1: return Vec3{x + 1.1f, y + 0.5f, z + 0.5f};
    case 2: return Vec3{x + 0.5f, y - 0.1f, z + 0.5f};
    case 3: return Vec3{x + 0.5f, y + 1.1f, z + 0.5f};
    case 4: return Vec3{x + 0.5f, y + 0.5f, z - 0.1f};
    case 5: return Vec3{x + 0.5f, y + 0.5f, z + 1.1f};
    default: return *eye;
    }
}

// ---- movement ----------------------------------------------------------------------

// The frame's movement in the server's steps, with the sounds of a jump and
// a landing.
static void movement_sounds(PlayerRecord *p)
{
    float step;
    const int n = game_frame_steps(&step);
    const float frame = game_step;
    // game_step is set to the step length for player_physics_step and is restored after the loop.
    game_step = step;
    for (int s = 0; s < n; s++) {
        // The jump sound plays on every step while the jump key is held.
        if (p->keys[KEY_JUMP]) game_player_sound(p, p->in_water ? "wav/waterjump.wav" : "wav/jump.wav", -700);
        int r = player_physics_step(p);
        // A nonzero result is a landing; a positive one also hurts.
        if (r != 0) {
            game_player_sound(p, p->in_water ? "wav/waterland.wav" : "wav/land.wav", -700);
            if (r > 0) game_player_sound(p, "wav/fallhurt.wav", -500);
        }
    }
    game_step = frame;
}

static void footsteps(PlayerRecord *p)
{
    static const char *const steps[4] = {"wav/footstep1.wav", "wav/footstep2.wav", "wav/footstep3.wav",
                                         "wav/footstep4.wav"};
    static const char *const wades[4] = {"wav/wade1.wav", "wav/wade2.wav", "wav/wade3.wav", "wav/wade4.wav"};
    const int32_t *k = p->keys;
    // Footsteps need a move key, no gun aim, no sneak, ground contact, a due time and a horizontal
    // speed above 0.1.
    if (!(k[KEY_FORWARD] || k[KEY_BACKWARD] || k[KEY_LEFT] || k[KEY_RIGHT]) || game_is_aiming_gun(p) ||
        k[KEY_SNEAK] || p->airborne || !(p->next_footstep < game_time) ||
        !(std::fabs(p->velocity.x) > 0.1f || std::fabs(p->velocity.y) > 0.1f))
        return;
    // game_millis & 3 picks one of the four sounds.
    int step = game_millis & 3;
    int sprint = k[KEY_SPRINT] ? 1 : 0;
    game_player_sound(p, p->in_water ? wades[step] : steps[step], footstep_table[sprint].volume);
    // The interval is converted to seconds, for example 386 ms gives 0.386.
    p->next_footstep = game_time + (float)footstep_table[sprint].interval_ms / 1000.0f;
}

// ---- the spade and the block tool -----------------------------------------------------

static void swing_spade(PlayerRecord *p, bool local)
{
    const double now = game_time;
    game_player_sound(p, "wav/woosh.wav", -2000);
    // The spade has a 0.2 s cooldown. grenade_fuse_end also serves as the dig timer, so a swing
    // restarts the dig.
    p->next_use = now + 0.2f;
    p->grenade_fuse_end = 0.0f;
    for (int j = 0; j < PLAYER_MAX; j++) {
        const PlayerRecord *t = &player_table[j];
        // Targets must be present, on a team, alive and on screen, and must not be the swinger or
        // the local player.
        if (!t->present || t->team < 0 || j == local_player_id || !t->alive || t == p || !t->on_screen) continue;
        // A target must lie in the aim box at 1 below its eye with size 8, and within 3 of the
        // swinger's eye.
        if (!player_aim_box_test(p->id, t->eye.x, t->eye.y, t->eye.z + 1.0f, 8.0f)) continue;
        if (!(math_distance3(p->eye.x, p->eye.y, p->eye.z, t->eye.x, t->eye.y, t->eye.z) <= 3.0f)) continue;
        playsound3d("wav/whack.wav", 0, t->eye);
        game_spawn_particles(&t->eye, 0.25f, PARTICLE_PLAYER_HIT, 4);
        // Only the local player claims the hit; the first target found ends the swing, with no
        // block hit.
        if (local) net_send_msg(msg_write_hit_claim, HitClaimMsg{(uint8_t)j, HIT_SPADE});
        return;
    }
    HitRecord rec, *hit = &rec;
    // The cast sets hit to null when nothing is struck.
    map_ray_cast(&p->eye, &p->forward, &hit);
    if (!hit) return;
    Vec3 at = game_face_point(hit, &p->eye);
    if (!within_reach(p->eye, at.x, at.y, at.z)) return;
    game_spawn_particles(&at, 0.25f, hit->colour ? *hit->colour : 0u, 4);
    // Damage of 50 is applied locally; when the block breaks, the destroy is sent and the block
    // count rises, up to 50.
    if (local && map_damage_block(hit, 50, now)) {
        net_send_block_action(hit->x, hit->y, hit->z, BLOCK_DESTROY);
        if (p->blocks < 50) p->blocks++;
    }
    playsound3d("wav/hitground.wav", -300, at);
}

// Casts from the local eye into `aim`; keeps it only for a placeable cell.
static void aim_block(BlockAim *aim, const PlayerRecord *p)
{
    aim->hit = &aim->record;
    map_ray_cast_adjacent(&p->eye, &p->forward, &aim->hit);
    if (aim->hit && !game_block_fits(aim->hit->adj_x, aim->hit->adj_y, aim->hit->adj_z, p)) aim->hit = nullptr;
}

static void place_block(PlayerRecord *p, bool local)
{
    const double now = game_time;
    // A remote player only gets the cooldown; no cast or message is made for them.
    if (!local) {
        p->next_use = now + 0.5f;
        return;
    }
    // The cursor is cast again at click time and cleared afterwards, so the next frame aims
    // afresh.
    block_cursor.hit = &block_cursor.record;
    map_ray_cast_adjacent(&p->eye, &p->forward, &block_cursor.hit);
    const HitRecord *h = block_cursor.hit;
    if (h && game_block_fits(h->adj_x, h->adj_y, h->adj_z, p) && p->blocks > 0) {
        p->next_use = now + 0.5f;
        playsound("wav/switch.wav", -300);
        p->blocks--;
        net_send_block_action(h->adj_x, h->adj_y, h->adj_z, BLOCK_BUILD);
    }
    block_cursor.hit = nullptr;
}

static void primary_fire(PlayerRecord *p, bool local, int tool)
{
    switch (tool) {
    // The spade and the block are gated by next_use here; the gun and the grenade are passed on
    // every frame.
    case TOOL_SPADE:
        if (p->next_use < game_time) swing_spade(p, local);
        break;
    case TOOL_BLOCK:
        if (p->next_use < game_time) place_block(p, local);
        break;
    case TOOL_GUN: game_fire_gun(p, local); break;
    case TOOL_GRENADE: game_use_grenade(p, local); break;
    default: break;
    }
}

// The spade's dig: once a second while the secondary button is held.
static void dig(PlayerRecord *p, bool local)
{
    const double now = game_time;
    // The first held frame sets the timer 1 s ahead; the dig happens once it has passed, and the
    // timer then restarts.
    if (p->grenade_fuse_end == 0.0f) p->grenade_fuse_end = now + 1.0f;
    if (!(p->grenade_fuse_end < now)) return;
    p->grenade_fuse_end = 0.0f;
    if (local) {
        HitRecord rec, *hit = &rec;
        map_ray_cast(&p->eye, &p->forward, &hit);
        // Reach is measured to the centre of the struck cell, and only the local player sends the
        // dig.
        if (hit && within_reach(p->eye, (float)hit->x + 0.5f, (float)hit->y + 0.5f, (float)hit->z + 0.5f))
            net_send_block_action(hit->x, hit->y, hit->z, BLOCK_DIG);
    }
    game_player_sound(p, "wav/woosh.wav", -2000);
}

static void without_primary(PlayerRecord *p, bool local, int tool)
{
    // A grenade whose fuse runs is released first; when that succeeds, nothing else happens this
    // frame.
    if (tool == TOOL_GRENADE && p->grenade_fuse_end != 0.0f && game_release_grenade(p, local)) return;
    if (p->secondary) {
        if (p->tool == TOOL_SPADE)
            dig(p, local);
        else if (p->tool == TOOL_BLOCK && local && block_cursor.hit)
            aim_block(&block_line_end, p);
        return;
    }
    // Releasing both buttons stops the dig timer.
    p->grenade_fuse_end = 0.0f;
    // The cursor follows the aim only with the block tool, no sprint and the tool ready.
    if (local && local_controls.tool == TOOL_BLOCK && !p->keys[KEY_SPRINT] && p->next_use < game_time)
        aim_block(&block_cursor, p);
}

// ---- dead bodies ----------------------------------------------------------------------

static bool body_blocked(const Vec3 &at) { return map_is_solid_at(at.x, at.y, at.z) || at.z >= 63.0f; }

// A dead body keeps moving: it rises out of the ground or the water, else it
// falls and bounces with a quarter of its speed. One step of dt seconds;
// returns 1 on a bounce.
static int step_dead_body(PlayerRecord *p, float dt)
{
    const float g = dt * 32.0f;
    Vec3 &pos = p->position, &v = p->velocity;
    // Inside a blocked cell, the z speed falls by 0.5 × dt per step and the body moves on z only.
    if (body_blocked(pos)) {
        v.z -= 0.5f * dt;
        pos.z += v.z * g;
        return 0;
    }
    v.z += 0.5f * dt;
    const Vec3 old = pos;
    pos.x += v.x * g;
    pos.y += v.y * g;
    pos.z += v.z * g;
    if (!body_blocked(pos)) return 0;
    // As for particles, only the first changed axis, in the order z, x, y, is reflected; the body
    // returns to its old place at a quarter of its speed.
    if (game_cell_floor(pos.z) != game_cell_floor(old.z))
        v.z = -v.z;
    else if (game_cell_floor(pos.x) != game_cell_floor(old.x))
        v.x = -v.x;
    else if (game_cell_floor(pos.y) != game_cell_floor(old.y))
        v.y = -v.y;
    pos = old;
    v.x *= 0.25f;
    v.y *= 0.25f;
    v.z *= 0.25f;
    return 1;
}

// ---- the pass ----------------------------------------------------------------------------

// The game time of the frame whose movement the local player has had ahead
// of the pass; negative when none.
static double local_moved_at = -1.0;

void game_move_local_player()
{
    PlayerRecord *p = game_local_player();
    // Moves only in game, for a present, alive player on a team.
    if (client_state.screens.current != SCREEN_IN_GAME || !p || !p->present || p->team < 0 || !p->alive) return;
    // Called again in the same frame (same game_time), it does nothing.
    if (local_moved_at == game_time) return;
    movement_sounds(p);
    local_moved_at = game_time;
}

void game_update_players()
{
    // Recoil is reset each pass; the tool code may set it, and game_view_update takes it for the
    // local player.
    shot_recoil = ShotRecoil{0.0f, 0.0f};
    for (int i = 0; i < PLAYER_MAX; i++) {
        PlayerRecord *p = &player_table[i];
        const bool local = i == local_player_id;
        // Remote players are handled only when near.
        if (!p->present || p->team < 0 || !(local || p->near)) continue;
        // Someone else's pose comes from the wire: nothing is cast from a
        // pose outside the map.
        if (!local && !game_pose_valid(p)) continue;
        p->id = i;
        if (!p->alive) {
            float step;
            const int n = game_frame_steps(&step);
            // Each step of a dead body that bounces is passed to game_death_bounce for the local
            // player.
            for (int s = 0; s < n; s++)
                if (step_dead_body(p, step) && local) game_death_bounce(p);
            if (local) game_death_camera(p);
            continue;
        }
        const int tool = game_player_tool(p);
        // A local player already moved this frame by game_move_local_player is not moved again.
        if (!(local && local_moved_at == game_time)) movement_sounds(p);
        footsteps(p);
        if (p->primary)
            primary_fire(p, local, tool);
        else
            without_primary(p, local, tool);
        if (local) game_view_update(p, shot_recoil.pitch, shot_recoil.yaw);
    }
    // Reset so that the next frame's early move runs again.
    local_moved_at = -1.0;
    PlayerRecord *me = game_local_player();
    // A spectator gets the spectator camera after the pass.
    if (me && me->present && me->team == TEAM_SPECTATOR) game_spectator_camera();
}

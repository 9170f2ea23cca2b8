/*
 * Drives the local player's view in three modes: mouse look with recoil while alive, a spin and
 * then a teammate follow camera while dead, and free flight through the map while spectating. Each
 * mode turns the player record's right, down and forward axes with rotateaxes and sets where the
 * eye is. local_controls.follow links them: -1 means no followed player, game_death_bounce sets it
 * to the local id once the body stops, and mouse clicks step it through the player table with
 * game_next_slot.
 */
#include "client/game_camera.h"

#include <cmath>

#include "client/game_controls.h"
#include "client/game_main.h"
#include "client/game_random.h"
#include "client/game_settings.h"
#include "client/game_state.h"
#include "client/player_update.h"
#include "common/map_query.h"
#include "common/map_ray.h"
#include "common/player.h"
#include "platform/plat_input.h"
#include "platform/plat_sound.h"
#include "renderer/vox_player.h"

// Distance kept behind the followed player when no block is in the way.
#define FOLLOW_DISTANCE 5.0f
#define HALF_CELL_DIAGONAL 0.8660254f // sqrt(3) / 2

static bool button_pressed(uint32_t button)
{
    // Edge test: game_handle_input copies buttons into prev_buttons before reading the mouse, so a
    // held button steps only once.
    return (local_controls.buttons & button) != 0 && (local_controls.prev_buttons & button) == 0;
}

// Present, on a team (team ≥ 0) and alive.
int game_next_player_filter(const PlayerRecord *p) { return p->present && p->team >= 0 && p->alive; }

int game_next_teammate_filter(const PlayerRecord *p)
{
    // Dead teammates pass too, and with no local player nothing passes.
    const PlayerRecord *me = game_local_player();
    return p->present && p->team >= 0 && me && p->team == me->team;
}

int game_next_slot(int from, int step, bool (*accept)(const PlayerRecord *p))
{
    // The mask keeps every step inside the table, -1 and below 0 included.
    for (int k = 1; k <= PLAYER_MAX; k++) {
        // The mask needs PLAYER_MAX to be a power of two: from 0 with step -1 gives -1 &
        // (PLAYER_MAX − 1) = PLAYER_MAX − 1. The loop checks each slot once, with `from` itself
        // last at k = PLAYER_MAX.
        int slot = (from + step * k) & (PLAYER_MAX - 1);
        if (accept(&player_table[slot])) return slot;
    }
    return -1;
}

// A click steps the followed player through the slots that `accept` passes.
static int step_by_clicks(int from, bool (*accept)(const PlayerRecord *p))
{
    // Left steps forward and wins when both buttons are new; -1 means no change.
    if (button_pressed(MOUSE_LEFT)) return game_next_slot(from, 1, accept);
    if (button_pressed(MOUSE_RIGHT)) return game_next_slot(from, -1, accept);
    return -1;
}

// This frame's mouse motion as pitch and yaw angles.
static void mouse_angles(float factor, float *pitch, float *yaw)
{
    const LocalControls &c = local_controls;
    *yaw = (float)c.mouse_dx * factor;
    *pitch = client_settings.invert_y ? -(float)c.mouse_dy * factor : (float)c.mouse_dy * factor;
}

void game_view_update(PlayerRecord *p, float pitch_kick, float yaw_kick)
{
    float factor = client_settings.look_factor;
    // Aiming the gun halves the look speed.
    float w = game_is_aiming_gun(p) ? factor / 2.0f : factor;
    float pitch, yaw;
    mouse_angles(w, &pitch, &yaw);
    pitch += pitch_kick;
    yaw += yaw_kick;
    Vec3 &r = p->right, &d = p->down, &f = p->forward;
    // The pitch is dropped for the frame when down.z, moved by the pitch in the direction
    // forward.z points, would fall below 0.05, so the view stops short of straight up or down.
    if ((f.z < 0.0f && d.z + pitch < 0.05f) || (f.z > 0.0f && d.z - pitch < 0.05f)) pitch = 0.0f;
    // Rounding can put |forward.z| a hair above 1: no root of a negative.
    float near_pole = 1.0f - f.z * f.z * f.z * f.z;
    rotateaxes(0.0f, pitch, yaw * std::sqrt(near_pole > 0.0f ? near_pole : 0.0f), &r, &d, &f);
    // A second turn through rotateaxes' first angle alone, by atan2(right.z, down.z); a right axis
    // with z 0 gives an angle of 0 and no change.
    rotateaxes(std::atan2(r.z, d.z), 0.0f, 0.0f, &r, &d, &f);
}

void game_death_bounce(const PlayerRecord *p)
{
    LocalControls &c = local_controls;
    // Once a player is followed, the bounces stop.
    if (c.follow != -1) return;
    // When vertical speed is nearly zero, the body has settled and the camera switches to
    // following the local player's own slot. Otherwise each bounce picks a new spin axis and plays
    // the sound.
    if (std::fabs(p->velocity.z) < 0.01f) {
        c.follow = local_player_id;
    } else {
        game_random_unit_vector(&c.death_direction);
        playsound("wav/bounce.wav", -300);
    }
}

void game_death_camera(PlayerRecord *p)
{
    LocalControls &c = local_controls;
    if (c.follow >= 0) {
        game_follow_camera();
        return;
    }
    // All three axes spin by the frame time about the same axis, so they stay at right angles to
    // each other, and the eye is pinned to the body.
    const float angle = game_frame_time;
    spinaboutaxis(&p->right, &c.death_direction, angle);
    spinaboutaxis(&p->down, &c.death_direction, angle);
    spinaboutaxis(&p->forward, &c.death_direction, angle);
    p->eye = p->position;
}

static bool teammate(const PlayerRecord *p) { return game_next_teammate_filter(p) != 0; }

void game_follow_camera()
{
    PlayerRecord *me = game_local_player();
    if (!me) return;
    LocalControls &c = local_controls;
    // Clicks cycle through teammates, dead or alive.
    int next = step_by_clicks(c.follow, teammate);
    if (next >= 0) c.follow = next;
    float pitch, yaw;
    mouse_angles(client_settings.look_factor, &pitch, &yaw);
    // The first angle is 8 × right.z per second of frame time.
    rotateaxes(game_frame_time * me->right.z * 8.0f, pitch, yaw, &me->right, &me->down, &me->forward);

    const PlayerRecord *t = player_get(c.follow);
    // With no valid target the view has already turned, but the eye keeps last frame's place.
    if (!t || !game_pose_valid(t)) return;
    const Vec3 &at = t->position;
    Vec3 back = {-me->forward.x, -me->forward.y, -me->forward.z};
    HitRecord rec, *hit = &rec;
    // map_ray_cast takes the pointer's address; a pointer left non-null afterwards is read as a
    // hit cell.
    map_ray_cast(&at, &back, &hit);
    float distance = FOLLOW_DISTANCE;
    if (hit) {
        float d = math_distance3((float)hit->x + 0.5f, (float)hit->y + 0.5f, (float)hit->z + 0.5f, at.x, at.y, at.z);
        // The camera is pulled in to stop half a cell diagonal short of the hit cell's centre.
        // Example: centre 3.0 away → 3 < 5.866 → distance 2.134; centre 0.5 away → 0; centre 7
        // away → stays 5.
        if (d < FOLLOW_DISTANCE + HALF_CELL_DIAGONAL) distance = d > HALF_CELL_DIAGONAL ? d - HALF_CELL_DIAGONAL : 0.0f;
    }
    // The eye sits behind the target along the reversed view direction.
    me->eye = Vec3{at.x + back.x * distance, at.y + back.y * distance, at.z + back.z * distance};
}

static bool living_player(const PlayerRecord *p) { return game_next_player_filter(p) && game_pose_valid(p); }

// A coordinate's cell (its integer part), kept inside the int range.
static int32_t cell(float v) { return v < -1.0e6f ? -1000000 : v > 1.0e6f ? 1000000 : (int32_t)v; }

// A floor-based modulo 512: -1 → 511, 513 → 1.
static float wrap_map(float v) { return v - std::floor(v / 512.0f) * 512.0f; }

// The keys a spectator holds: up to three pushes along the view's axes, at
// a rate (sprint doubles it, sneak halves it).
struct SpectatorPush {
    const Vec3 *axis[3];
    float sign[3];
    int count;
    float rate;
};

// One step of dt seconds of the free flight: the pushes, the drag, then the
// move one axis at a time, never into a solid cell; x and y wrap round the
// map.
static void spectator_step(PlayerRecord *me, const SpectatorPush &push, float dt)
{
    Vec3 &v = me->velocity, &e = me->eye;
    // Each push adds rate × dt along its axis, times its sign.
    const float h = push.rate * dt;
    for (int i = 0; i < push.count; i++) {
        const float k = push.sign[i] * h;
        v.x += k * push.axis[i]->x;
        v.y += k * push.axis[i]->y;
        v.z += k * push.axis[i]->z;
    }
    // Drag: dividing by 1 + dt each step; at dt 0.01 the velocity keeps about 99 %.
    v.x /= dt + 1.0f;
    v.y /= dt + 1.0f;
    v.z /= dt + 1.0f;

    // The position moves 32 × velocity per second.
    const float g = dt * 32.0f;
    float nx = wrap_map(e.x + v.x * g);
    // Each axis is tested on its own with the other coordinates as they stand, so a wall stops
    // only that axis and the view slides along it.
    if (map_is_solid(cell(nx), cell(e.y), cell(e.z)))
        v.x = 0.0f;
    else
        e.x = nx;
    float ny = wrap_map(e.y + v.y * g);
    if (map_is_solid(cell(e.x), cell(ny), cell(e.z)))
        v.y = 0.0f;
    else
        e.y = ny;
    float nz = e.z + v.z * g;
    // z does not wrap: a move to z −64 or less, or into a solid cell, is refused and stops
    // vertical speed.
    if (nz > -64.0f && !map_is_solid(cell(e.x), cell(e.y), cell(nz)))
        e.z = nz;
    else
        v.z = 0.0f;
}

void game_spectator_camera()
{
    PlayerRecord *me = game_local_player();
    if (!me) return;
    LocalControls &c = local_controls;
    const float dt = game_frame_time;
    int next = step_by_clicks(c.follow, living_player);
    // Switching to a living player jumps the eye and axes to theirs and stops the flight.
    if (next >= 0) {
        const PlayerRecord *t = &player_table[next];
        c.follow = next;
        me->velocity = Vec3{0.0f, 0.0f, 0.0f};
        me->eye = t->eye;
        me->right = t->right;
        me->down = t->down;
        me->forward = t->forward;
    }

    // No pushes and rate 1 unless keys are read below.
    SpectatorPush push = {{nullptr, nullptr, nullptr}, {0.0f, 0.0f, 0.0f}, 0, 1.0f};
    auto add = [&push](const Vec3 &axis, float sign) {
        push.axis[push.count] = &axis;
        push.sign[push.count++] = sign;
    };
    // Keys are ignored while chat is open.
    if (c.chat_mode == CHAT_CLOSED) {
        // Both keys are used up, so the menu opens once per press.
        if (game_control_down(CTL_CHANGE_TEAM) || game_control_down(CTL_CHANGE_WEAPON)) {
            game_consume_key(key_bindings.key[CTL_CHANGE_TEAM]);
            game_consume_key(key_bindings.key[CTL_CHANGE_WEAPON]);
            menu_open_team_menu(JOIN_SPECTATOR);
        }
        push.rate = game_control_down(CTL_SPRINT) ? 2.0f : game_control_down(CTL_SNEAK) ? 0.5f : 1.0f;
        // Jump pushes against the down axis, so upward; each pair is either/or, so at most three
        // pushes fill the arrays.
        if (game_control_down(CTL_JUMP))
            add(me->down, -1.0f);
        else if (game_control_down(CTL_CROUCH))
            add(me->down, 1.0f);
        if (game_control_down(CTL_MOVE_FORWARD))
            add(me->forward, 1.0f);
        else if (game_control_down(CTL_MOVE_BACKWARD))
            add(me->forward, -1.0f);
        if (game_control_down(CTL_MOVE_LEFT))
            add(me->right, -1.0f);
        else if (game_control_down(CTL_MOVE_RIGHT))
            add(me->right, 1.0f);
    }
    float step;
    // The frame is split into the steps game_frame_steps returns, each `step` seconds long, and
    // every step uses the same pushes.
    const int steps = game_frame_steps(&step);
    for (int s = 0; s < steps; s++) spectator_step(me, push, step);

    float pitch, yaw;
    mouse_angles(client_settings.look_factor, &pitch, &yaw);
    // The first angle here is 4 × right.z per second.
    rotateaxes(dt * me->right.z * 4.0f, pitch, yaw, &me->right, &me->down, &me->forward);
}

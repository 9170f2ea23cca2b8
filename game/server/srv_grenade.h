// Live grenades (flight, bounce, blast) and the world step that removes the
// block groups this tick's edits left floating.
#pragma once
#include <cstdint>

#include "common/math_vec.h"

#define SRV_GRENADE_MAX 64
#define SRV_GRENADE_FUSE_MAX 3.0f
// A blast reaches eyes closer than this on every axis.
#define SRV_GRENADE_REACH 16.0f
// The most damage one blast deals: 4096 / d^2 at d = 1 block.
#define SRV_GRENADE_DAMAGE_MAX 4096

// Velocity in units of 32 blocks per second.
struct ServerGrenade {
    Vec3 position;
    Vec3 velocity;
    double explode_time; // game clock, put off by the time stalled ticks did not move the world
    int32_t thrower;
};

extern ServerGrenade srv_grenades[SRV_GRENADE_MAX];
extern int srv_grenade_count;

// Adds a live grenade. Returns 1, or 0 when the table is full.
int srv_add_grenade(const Vec3 *position, const Vec3 *velocity, double explode_time, int thrower);

// Blast damage at offset (dx, dy, dz) from the grenade: 4096 / d^2 truncated,
// limited to SRV_GRENADE_DAMAGE_MAX before any conversion (d = 0, a tiny d
// and non-numbers are safe).
int srv_grenade_damage(float dx, float dy, float dz);

// Each tick: moves the grenades, bouncing off solid cells, in the steps of
// timer_split_step, and explodes each on the first step that ends past its
// fuse (damage by line of sight, the 3 x 3 x 3 hole announced as action 3).
void srv_update_grenades();

// Each tick, after the grenades: finds the groups this tick's removals cut
// loose and takes them out of the map (no message: every client does the same).
void srv_world_step();

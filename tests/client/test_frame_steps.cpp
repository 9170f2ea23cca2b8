// A slow frame moves things as the server's ticks do. The client game plays
// in-process on the headless backend beside the server's own rules, run in
// the same process on the same map and fed what the client sent: a grenade
// thrown at 15, 30 and 60 frames a second bounces in the cells the server's
// grenade bounces in and goes off in the cell the server's blast removes,
// and a player who walks off a ledge into a wall at 15 frames a second stays
// where the server has him.
#include <enet/enet.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "client/game_objects.h"
#include "common/map_edit.h"
#include "common/map_query.h"
#include "common/player.h"
#include "common/protocol.h"
#include "common/timer.h"
#include "play_fixture.h"
#include "platform/plat_keys.h"
#include "platform/plat_log.h"
#include "server/srv_grenade.h"
#include "server/srv_net.h"
#include "server/srv_rules.h"
#include "server/srv_send.h"
#include "server/srv_settings.h"
#include "server/srv_state.h"

namespace {

#define GROUND 40

// A logged sound's position, as printed (two decimals).
struct Heard {
    float x, y, z;
};

std::vector<Heard> heard(int from, const char *file)
{
    std::vector<Heard> out;
    for (int i = from; i < plat_log_count(); i++) {
        char name[256];
        int volume;
        Heard h;
        if (sscanf(plat_log_line(i), "sound3d %255s %d %f %f %f", name, &volume, &h.x, &h.y, &h.z) == 5 &&
            std::strcmp(name, file) == 0)
            out.push_back(h);
    }
    return out;
}

// The printed position lies in the cell, to the print's rounding.
bool in_cell(const Heard &h, const MapCell &c)
{
    auto in = [](float v, int32_t k) { return v >= (float)k - 0.006f && v <= (float)k + 1.006f; };
    return in(h.x, c.x) && in(h.y, c.y) && in(h.z, c.z);
}

MapCell cell_of(const Vec3 &v) { return MapCell{(int32_t)std::floor(v.x), (int32_t)std::floor(v.y), (int32_t)std::floor(v.z)}; }

std::string cells_text(const std::vector<MapCell> &cells)
{
    std::string s;
    for (const MapCell &c : cells) s += " (" + std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z) + ")";
    return s;
}

std::string heard_text(const std::vector<Heard> &list)
{
    std::string s;
    char b[64];
    for (const Heard &h : list) {
        snprintf(b, sizeof b, " (%.2f,%.2f,%.2f)", h.x, h.y, h.z);
        s += b;
    }
    return s;
}

struct SlowFrames : PlayTest {
    ENetPeer peers[PLAYER_MAX] = {};

    void SetUp() override
    {
        PlayTest::SetUp();
        srv_settings_defaults();
        srv_host = nullptr;
        srv_grenade_count = 0;
        srv_mode = GameModeCallbacks{};
        srv_now = game_time;
        srv_next_world_update = srv_now;
    }
    void TearDown() override
    {
        for (int i = 0; i < PLAYER_MAX; i++) {
            srv_pending_discard(i);
            player_table[i].peer = nullptr;
        }
        srv_grenade_count = 0;
        PlayTest::TearDown();
    }

    // Slot id answers to the server as a connected client's peer would.
    void bind(int id)
    {
        player_table[id].peer = &peers[id];
        peers[id].data = &player_table[id].id;
    }
    // The server's copy of the local player in slot id, bound, at the
    // client's time, with nothing the client sent before it left waiting.
    void server_copy(int id)
    {
        player_table[id] = *me;
        player_table[id].id = id;
        bind(id);
        srv_now = game_time;
        ctest_standin_take(&tap);
    }
    // A packet the client sent, handed to the server's dispatcher as from slot id.
    void deliver(int id, const Bytes &bytes)
    {
        ENetEvent ev;
        std::memset(&ev, 0, sizeof ev);
        ev.type = ENET_EVENT_TYPE_RECEIVE;
        ev.peer = &peers[id];
        ev.packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        srv_dispatch_message(&ev);
    }
    // One frame of the client beside the server's ticks for the same span,
    // with the server's copy of him in slot `him`. The server moves him over
    // the span with the keys it was sent before it (it applies keys from
    // when they come), the client's frame with those he held over it; then
    // the keys and facing the frame sent reach the server. Fails, naming
    // the frame, when the two stand apart.
    bool frame_beside_server(float dt, int ticks, int him, int frame)
    {
        for (int k = 0; k < ticks; k++) tick();
        PlayerRecord *h = &player_table[him];
        h->present = 0; // the client's frame moves the players it knows: not the server's copy
        pf_frame(dt);
        h->present = 1;
        const Vec3 &a = me->position, &s = h->position;
        const float off = std::fmax(std::fabs(a.x - s.x), std::fmax(std::fabs(a.y - s.y), std::fabs(a.z - s.z)));
        for (const Bytes &b : ctest_standin_take(&tap, 0))
            if (!b.empty() && (b[0] == MSG_MOVE_KEYS || b[0] == MSG_ORIENT)) deliver(him, b);
        if (off < 1e-4f) return true;
        ADD_FAILURE() << "frame " << frame << ": client " << a.x << ", " << a.y << ", " << a.z << " server " << s.x << ", "
                      << s.y << ", " << s.z;
        return false;
    }
    // One server tick of 1/60 s; the client's own player is not the server's to move.
    void tick()
    {
        const float dt = 1.0f / 60.0f;
        srv_tick_delta = dt;
        srv_now += dt;
        const int present = me->present;
        me->present = 0;
        srv_tick_players((int64_t)srv_now);
        srv_update_grenades();
        me->present = present;
    }
};

// The server's grenade, ticked from now until it goes off: the solid cells
// it strikes and bounces off, those that are heard (some velocity component
// above 0.1 as it strikes, as the client plays its sound there), and the cell whose 3 x 3 x 3 cube its blast
// removed from the ground (found in the map: a 3 x 3 hole in the top layer,
// one layer deep when the cell lies just above the ground).
struct ServerPath {
    std::vector<MapCell> bounces;
    MapCell blast = {0, 0, 0};
    int hole = 0; // ground cells removed
};

TEST_F(SlowFrames, AGrenadeBouncesAndGoesOffWhereTheServersDoes)
{
    const struct {
        const char *name;
        Vec3 toward; // from the eye
    } throws[] = {
        {"level, east", {10.0f, 0.0f, 0.0f}},
        {"up, north-east", {8.0f, 5.0f, -3.0f}},
    };
    for (const auto &t : throws)
        for (float fps : {15.0f, 30.0f, 60.0f}) {
            SCOPED_TRACE(std::string(t.name) + " at " + std::to_string((int)fps) + " frames a second");
            map_make_flat(GROUND, 0x7F446688u);
            game_clear_world_objects();
            me = pf_local_player(ME, TEAM_BLUE, WEAPON_SEMI);
            pf_frames(30);
            tap_key(DIK_4);
            pf_frames(35);
            ASSERT_EQ(me->tool, TOOL_GRENADE);
            bind(ME);
            ctest_standin_take(&tap);
            pf_face(me, Vec3{me->eye.x + t.toward.x, me->eye.y + t.toward.y, me->eye.z + t.toward.z});

            // The pin, held for about 0.4 s, then the throw: the client's
            // grenade and the one the server makes of the message it sent.
            const float dt = 1.0f / fps;
            pf_button(0, true);
            for (int i = 0; i < (int)(0.4f * fps); i++) pf_frame(dt);
            pf_button(0, false);
            const int base = world_object_count, from = plat_log_count();
            pf_frame(dt);
            ASSERT_EQ(world_object_count, base + 1);
            const std::vector<Bytes> msg = sent(MSG_GRENADE);
            ASSERT_EQ(msg.size(), 1u);
            srv_now = game_time;
            deliver(ME, msg[0]);
            ASSERT_EQ(srv_grenade_count, 1);

            for (int i = 0; i < (int)(5.0f * fps) && world_object_count > base; i++) pf_frame(dt);
            ASSERT_EQ(world_object_count, base) << "the client's grenade never went off";
            const std::vector<Heard> bounces = heard(from, "wav/grenadebounce.wav"),
                                     blast = heard(from, "wav/explode.wav");
            ASSERT_EQ(blast.size(), 1u);

            ServerPath server;
            me->alive = 0; // out of the server's blast: only the map is looked at
            for (int i = 0; i < 5 * 60 && srv_grenade_count > 0; i++) {
                const ServerGrenade before = srv_grenades[0];
                tick();
                if (srv_grenade_count == 0) break;
                const ServerGrenade &g = srv_grenades[0];
                const Vec3 struck = {before.velocity.x, before.velocity.y, before.velocity.z + srv_tick_delta};
                const bool bounced = g.velocity.x != struck.x || g.velocity.y != struck.y || g.velocity.z != struck.z;
                // Where it struck: the step's move from where it was, into the solid cell.
                const float dt = srv_tick_delta;
                const Vec3 at = {before.position.x + struck.x * dt * 32.0f, before.position.y + struck.y * dt * 32.0f,
                                 before.position.z + struck.z * dt * 32.0f};
                if (bounced && (std::fabs(struck.x) > 0.1f || std::fabs(struck.y) > 0.1f || std::fabs(struck.z) > 0.1f))
                    server.bounces.push_back(cell_of(at));
            }
            ASSERT_EQ(srv_grenade_count, 0) << "the server's grenade never went off";
            int x0 = 512, y0 = 512;
            for (int y = 0; y < 512; y++)
                for (int x = 0; x < 512; x++)
                    if (!map_is_solid(x, y, GROUND)) {
                        server.hole++;
                        if (x < x0) x0 = x;
                        if (y < y0) y0 = y;
                    }
            ASSERT_EQ(server.hole, 9) << "the blast cut no 3 x 3 hole in the ground";
            server.blast = MapCell{x0 + 1, y0 + 1, map_is_solid(x0 + 1, y0 + 1, GROUND + 1) ? GROUND - 1 : GROUND};

            ASSERT_GE(server.bounces.size(), 2u);
            EXPECT_EQ(bounces.size(), server.bounces.size())
                << "client:" << heard_text(bounces) << " server:" << cells_text(server.bounces);
            for (size_t i = 0; i < bounces.size() && i < server.bounces.size(); i++)
                EXPECT_TRUE(in_cell(bounces[i], server.bounces[i]))
                    << "bounce " << i << ": client" << heard_text({bounces[i]}) << " server"
                    << cells_text({server.bounces[i]});
            EXPECT_TRUE(in_cell(blast[0], server.blast))
                << "client" << heard_text(blast) << " server" << cells_text({server.blast});
        }
}

// On a ledge three blocks high, the player walks east off its edge, falls to
// the ground and on into a wall too high to step up, then slides north along
// it. The server moves its own copy of him, from the keys the client sent,
// four ticks for each of the client's frames.
TEST_F(SlowFrames, APlayerWalkingOffALedgeIntoAWallStaysWhereTheServerHasHim)
{
    for (int y = 250; y < 264; y++) {
        for (int x = 250; x < 258; x++) map_insert_slab(map_edit_column(x, y), GROUND - 3, GROUND);
        map_insert_slab(map_edit_column(262, y), GROUND - 5, GROUND);
    }
    map_edit_finish();
    me = pf_local_player(ME, TEAM_BLUE, WEAPON_SEMI, 254.5f, 256.5f);
    me->position.z = me->eye.z = GROUND - 3 - 2.3f;
    pf_frames(30);
    ASSERT_FALSE(me->airborne);
    ASSERT_LT(me->position.z, GROUND - 3.0f);

    const int HIM = 5;
    server_copy(HIM);

    const float dt = 4.0f / 60.0f;
    bool fell = false, walled = false;
    auto frames = [&](int n) {
        for (int i = 0; i < n; i++) {
            if (!frame_beside_server(dt, 4, HIM, i)) return false;
            fell = fell || me->airborne;
            walled = walled || (me->position.x > 260.0f && me->velocity.x == 0.0f);
        }
        return true;
    };
    pf_key(DIK_W, true);
    ASSERT_TRUE(frames(30));
    pf_key(DIK_D, true);
    ASSERT_TRUE(frames(15));
    pf_key(DIK_W, false);
    pf_key(DIK_D, false);
    ASSERT_TRUE(frames(8));
    EXPECT_TRUE(fell && walled) << "fell " << fell << " walled " << walled;
    EXPECT_GT(me->position.z, GROUND - 2.5f);  // down on the ground
    EXPECT_LT(me->position.x, 262.0f - 0.45f); // against the wall, not in it
    EXPECT_GT(me->position.y, 258.0f);         // slid north along it
}

// On flat ground the player walks east, then north-east, and stops, on
// frames of uneven length: a key pressed or let go on a slow frame (a
// quarter of a second, as on a loaded machine) and one on a quick one. The
// server moves its copy of him from the keys the client sent, tick after
// tick through the client's following frame. He walks with the server
// frame by frame and comes to rest where the server has him: a frame that
// reads a key went by under the keys held before it.
TEST_F(SlowFrames, KeysOnSlowAndQuickFramesMoveHimAsTheServerDoes)
{
    map_make_flat(GROUND, 0x7F446688u);
    me = pf_local_player(ME, TEAM_BLUE, WEAPON_SEMI, 200.5f, 256.5f);
    pf_frames(30);
    ASSERT_FALSE(me->airborne);
    pf_face(me, Vec3{me->eye.x + 10.0f, me->eye.y, me->eye.z});

    const int HIM = 5;
    server_copy(HIM);

    // Frames in ticks of 1/60 s, each with the key change it reads.
    const struct {
        int ticks;
        int key;  // 0: none
        bool down;
    } frames[] = {{1, DIK_W, true},   {15, 0, false}, {15, DIK_D, true}, {4, 0, false},
                  {15, DIK_W, false}, {4, 0, false},  {1, DIK_D, false},  {1, 0, false}};
    const float x0 = me->position.x;
    int n = 0;
    for (const auto &f : frames) {
        if (f.key) pf_key(f.key, f.down);
        for (int i = 0; i < 3; i++) ASSERT_TRUE(frame_beside_server((float)f.ticks / 60.0f, f.ticks, HIM, n++));
    }
    // Until he stands still.
    for (int i = 0; i < 120; i++) ASSERT_TRUE(frame_beside_server(1.0f / 60.0f, 1, HIM, n++));
    EXPECT_GT(me->position.x - x0, 3.0f); // he walked
    EXPECT_LT(std::fabs(me->velocity.x) + std::fabs(me->velocity.y), 1e-3f);
}

} // namespace

// The server's clock after long uptimes (the start moved back by the test
// hook): the loop still ticks 60 times a second, and fire intervals, respawn
// waves and grenade fuses still hold to a millisecond.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/weapon.h"
#include "rules/rules_fixture.h"
#include "server/srv_grenade.h"
#include "server/srv_main.h"
#include "server/sys_host.h"
#include "support/test_process.h"

namespace {

const double kUptimes[] = {3600.0, 36000.0, 360000.0, 30 * 86400.0}; // 1 h, 10 h, 100 h, 30 days

// Seconds this thread has waited for a processor while it could run (the
// kernel's scheduler statistics), or -1 where they are not kept.
double run_queue_seconds()
{
    const double ms = tpr_run_queue_ms("/proc/thread-self");
    return ms < 0.0 ? -1.0 : ms / 1e3;
}

class LongUptime : public RulesFixture {
protected:
    void TearDown() override { timer_set_uptime(0.0); }

    // Tick k of a run of 17 ms ticks that starts at the uptime: the clock's
    // reading then, whole nanoseconds in seconds as timer_read gives them.
    static double tick_time(double uptime, int k)
    {
        return (double)((int64_t)std::llround(uptime * 1e9) + (int64_t)k * 17000000) / 1e9;
    }
    static void tick_at(double now)
    {
        srv_now = now;
        game_time = now;
        srv_tick_delta = 0.017f;
        game_step = srv_tick_delta;
    }
};

// The real loop for two seconds at each uptime. A tick never comes sooner
// than 1/60 s after the last, and the gaps fall between the steps a float
// clock would take at that uptime (0.24 ms at 1 h, 3.9 ms at 10 h, 31.25 ms
// at 100 h, 250 ms at 30 days): such a clock makes every gap a whole number
// of its steps, 16.85, 19.5, 31.25 and 250 ms at the least. (The shortest gap
// near 1/60 s told the same on a quiet machine, but at a load near 90 under
// the sanitizers no tick in two seconds came on time.) A busy machine keeps
// a runnable process waiting for a processor (at a load of 40 on 8 cores, for most of the two
// seconds), and a tick due meanwhile comes late, when the loop runs again;
// the rate is therefore counted over the time the machine did not keep the
// loop waiting. In that time a tick may be late by its own doing (a sleep
// ending late, a poll) by a fraction of a millisecond: 55 a second is 1.5 ms
// a tick, and a loop that slept past its ticks (20 ms sleeps: 50 a second)
// falls below it.
TEST_F(LongUptime, TheLoopTicksSixtyTimesASecond)
{
    srv_register = 0;
    for (double up : kUptimes) {
        SCOPED_TRACE(up);
        ASSERT_EQ(timer_set_uptime(up), 1);
        timer_start(&srv_now);
        srv_last_tick = srv_now;
        srv_next_world_update = srv_now + 0.1f;
        std::vector<float> gaps;
        int updates = 0;
        double last_update = srv_next_world_update;
        const double waited_before = run_queue_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        double seconds = 0.0;
        while (seconds < 2.0) {
            if (srv_loop_step()) gaps.push_back(srv_tick_delta);
            if (srv_next_world_update != last_update) {
                updates++;
                last_update = srv_next_world_update;
            }
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        const double waited = waited_before < 0.0 ? 0.0 : run_queue_seconds() - waited_before;
        ASSERT_GT(gaps.size(), 10u);
        EXPECT_GE(srv_now, up);
        std::sort(gaps.begin(), gaps.end());
        EXPECT_GE(gaps[0], SRV_TICK_SECONDS);
        const double rate = (double)gaps.size() / seconds, given = seconds - waited;
        const double rate_given = (double)gaps.size() / given;
        printf("uptime %.0f s: %zu ticks, gaps min %.2f p10 %.2f p50 %.2f ms, %.1f a second; %.2f s of %.2f s "
               "waiting for a processor, %.1f a second of the rest\n",
               up, gaps.size(), gaps[0] * 1e3, gaps[gaps.size() / 10] * 1e3, gaps[gaps.size() / 2] * 1e3, rate,
               waited, seconds, rate_given);
        // Off a float clock's grid: within 1 us of a whole number of its
        // steps by chance for at most 2 us in a step of 0.24 ms or more.
        const double step = std::nextafter((float)up, INFINITY) - (float)up;
        size_t on_grid = 0;
        for (float g : gaps) {
            const double r = std::fmod((double)g, step);
            on_grid += std::min(r, step - r) < 1e-6;
        }
        EXPECT_LT(on_grid, gaps.size() / 2) << "gaps in whole steps of " << step * 1e3 << " ms";
        EXPECT_LE(rate, 60.5);
        if (waited_before >= 0.0) {
            EXPECT_GE(rate_given, 55.0);
        } else {
            printf("no scheduler statistics: the rate is not bounded below\n");
        }
        // Every 0.1 s on the first tick past it: six or seven ticks apart.
        EXPECT_GE(updates / seconds, rate / 7.0 - 0.5);
        EXPECT_LE(updates / seconds, 10.0);
    }
}

// Worked from the tick times alone: the first shot comes at tick 0, each
// next one at the first tick more than the interval after it. A fuse ends on
// the first tick past it. A death waits for the next whole 30 s of the clock.
TEST_F(LongUptime, FireIntervalsFusesAndWavesHoldToAMillisecond)
{
    for (double up : kUptimes) {
        SCOPED_TRACE(up);
        memset(player_table, 0, sizeof player_table);
        srv_grenade_count = 0;
        PlayerRecord *p = join(0, TEAM_BLUE, WEAPON_SMG, 100.5f, 200.5f);
        const WeaponInfo *w = weapon_info(WEAPON_SMG);
        ASSERT_NE(w, nullptr);
        const int64_t interval_us = std::llround(w->fire_interval * 1e6);

        tick_at(tick_time(up, 0));
        send(0, msg_write_grenade, GrenadeMsg{0, 3.0f, {0, 0, 0}, {0, 0, 0}});
        ASSERT_EQ(srv_grenade_count, 1);
        EXPECT_NEAR(srv_grenades[0].explode_time - srv_now, 3.0, 1e-3);
        int exploded_at = -1;

        p->primary = 1;
        int last_shot = -1;
        for (int k = 0; k < 200; k++) {
            tick_at(tick_time(up, k));
            int before = p->magazine;
            srv_tick_players(sys_time_seconds());
            bool due = before > 0 && (last_shot < 0 || (int64_t)(k - last_shot) * 17000 > interval_us);
            if (before > 0) {
                ASSERT_EQ(p->magazine == before - 1, due) << "tick " << k;
            }
            if (p->magazine == before - 1) {
                last_shot = k;
                EXPECT_NEAR(p->next_use - srv_now, w->fire_interval, 1e-3);
            }
            if (exploded_at < 0) {
                srv_update_grenades();
                if (srv_grenade_count == 0) exploded_at = k;
            }
        }
        EXPECT_EQ(p->magazine, 0); // 30 rounds, one every 6 ticks
        EXPECT_EQ(exploded_at, 177); // 176 x 17 ms = 2.992 s, 177 x 17 ms = 3.009 s

        // Each uptime is a whole number of waves; a millisecond either side
        // of a wave's second.
        struct { double at; int wait; } waves[] = {
            {0.001, 30}, {12.5, 18}, {29.999, 1}, {30.001, 30}, {59.999, 1}, {60.0005, 30},
        };
        for (auto &c : waves) {
            srv_now = up + c.at;
            EXPECT_EQ(srv_respawn_wait(), c.wait) << c.at;
        }
    }
}

} // namespace

#include "planner/planner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <tuple>
#include <vector>

#include "planner/node_containers.h"
#include "planner/plan_route.h"
#include "support/python_oracle.h"

namespace {

struct Grid {
    int32_t width;
    int32_t height;
    std::vector<double> costs;  // cell (x, y) at x + y x width
};

Grid Uniform(int32_t width, int32_t height, double cost = 1.0) {
    return {width, height, std::vector<double>(width * height, cost)};
}

void FillArray(RuntimeArray<double>& array, const Grid& grid) {
    array.Dimension(grid.width, grid.height, 0, 0);
    for (int32_t y = 0; y < grid.height; ++y)
        for (int32_t x = 0; x < grid.width; ++x)
            *array.At(x, y, 0, 0) = grid.costs[x + y * grid.width];
}

using Cells = std::vector<std::pair<int, int>>;

Cells RouteCells(RuntimeArray<double>& route) {
    Cells cells;
    for (int i = 0; i < route.dim0; ++i)
        cells.emplace_back(*route.At(i, 0, 0, 0), *route.At(i, 1, 0, 0));
    return cells;
}

Cells Plan(const Grid& grid, double weight, double sx, double sy, double gx, double gy) {
    RuntimeArray<double> costs, route;
    FillArray(costs, grid);
    double n = PLANROUTE(costs, route, weight, sx, sy, gx, gy);
    EXPECT_EQ(n, route.dim0);
    return RouteCells(route);
}

Cells PlannerRoute(const Planner& planner) {
    Cells cells;
    for (const Node* n = planner.path; n != nullptr; n = n->parent)
        cells.insert(cells.begin(), {n->x, n->y});
    return cells;
}

PlannerSetup SetupFor(const Grid& grid, int32_t sx, int32_t sy, int32_t gx, int32_t gy) {
    PlannerSetup setup = {};
    setup.startX = sx;
    setup.startY = sy;
    setup.goalX = gx;
    setup.goalY = gy;
    setup.diagonalCostsSqrt2 = 1;
    setup.hashBits = 8;
    setup.weight = 0.5f;
    setup.width = grid.width;
    setup.height = grid.height;
    setup.map = grid.costs.data();
    return setup;
}

// Random grids with blocked cells, planned at weights 0 and 0.5 (where the
// distance to the goal never overestimates, so the route is the cheapest)
// and checked by Python: a Dijkstra over the same costs, rounded to single
// precision as the grid holds them, and a walk along the route returned.
TEST(PlanRoute, FindsTheCheapestRouteOfADijkstraOracle) {
    const char* oracle = R"(
import heapq, struct, sys
f32 = lambda v: struct.unpack('f', struct.pack('f', v))[0]
for line in sys.stdin:
    head, costs, route = line.split('|')
    w, h, sx, sy, gx, gy = map(int, head.split())
    raw = [f32(float(c)) for c in costs.split()]
    top = max(raw)
    cost = [f32(f32(v / top) + 1.0) if v > 0 else None for v in raw]
    best = {(sx, sy): 0.0}
    heap = [(0.0, sx, sy)]
    while heap:
        g, x, y = heapq.heappop(heap)
        if g > best[(x, y)]:
            continue
        for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if 0 <= nx < w and 0 <= ny < h and cost[nx + ny * w] is not None:
                ng = g + cost[nx + ny * w]
                if ng < best.get((nx, ny), float('inf')):
                    best[(nx, ny)] = ng
                    heapq.heappush(heap, (ng, nx, ny))
    r = list(map(int, route.split()))
    cells = list(zip(r[0::2], r[1::2]))
    if (gx, gy) not in best:
        print('ok' if not cells else 'route to an unreachable goal')
        continue
    if not cells or cells[0] != (sx, sy) or cells[-1] != (gx, gy):
        print('wrong ends', cells)
        continue
    total = 0.0
    for (ax, ay), (bx, by) in zip(cells, cells[1:]):
        if abs(ax - bx) + abs(ay - by) != 1 or cost[bx + by * w] is None:
            total = None
            break
        total += cost[bx + by * w]
    if total is None:
        print('bad step', cells)
    elif abs(total - best[(gx, gy)]) > 1e-3:
        print('cost', total, 'best', best[(gx, gy)])
    else:
        print('ok')
)";
    std::mt19937 random(1214);
    std::vector<std::string> lines;
    for (int trial = 0; trial < 300; ++trial) {
        Grid grid{int32_t(random() % 9 + 2), int32_t(random() % 9 + 1), {}};
        for (int32_t i = 0; i < grid.width * grid.height; ++i) {
            uint32_t kind = random() % 8;
            grid.costs.push_back(kind == 0   ? 0.0
                                 : kind == 1 ? -2.5
                                             : (random() % 900) / 100.0 + 0.01);
        }
        int32_t sx = random() % grid.width, sy = random() % grid.height;
        int32_t gx = random() % grid.width, gy = random() % grid.height;
        if (sx == gx && sy == gy) continue;
        for (double weight : {0.0, 0.5}) {
            std::ostringstream line;
            line << grid.width << ' ' << grid.height << ' ' << sx << ' ' << sy << ' ' << gx << ' '
                 << gy << " |";
            line.precision(17);
            for (double c : grid.costs) line << ' ' << c;
            line << " |";
            for (auto [x, y] : Plan(grid, weight, sx, sy, gx, gy)) line << ' ' << x << ' ' << y;
            lines.push_back(line.str());
        }
    }
    std::vector<std::string> verdicts = RunPython(oracle, lines);
    ASSERT_EQ(verdicts.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(verdicts[i], "ok") << lines[i];
}

TEST(PlanRoute, UniformGridRoutesAreStraightAndCostTwoPerStep) {
    struct Case {
        int32_t width, height, sx, sy, gx, gy;
    };
    const Case cases[] = {{2, 1, 0, 0, 1, 0}, {8, 8, 0, 0, 7, 7}, {8, 8, 7, 0, 0, 7},
                          {5, 9, 2, 8, 3, 0}, {1, 6, 0, 5, 0, 0}, {30, 20, 29, 19, 0, 3}};
    for (const Case& c : cases) {
        Grid grid = Uniform(c.width, c.height, 3.5);
        int32_t steps = std::abs(c.gx - c.sx) + std::abs(c.gy - c.sy);
        Cells cells = Plan(grid, 0.5, c.sx, c.sy, c.gx, c.gy);
        ASSERT_EQ(cells.size(), size_t(steps + 1)) << c.width << 'x' << c.height;
        EXPECT_EQ(cells.front(), std::make_pair(c.sx, c.sy));
        EXPECT_EQ(cells.back(), std::make_pair(c.gx, c.gy));

        AStarPlanner planner;
        ASSERT_TRUE(planner.Configure(SetupFor(grid, c.sx, c.sy, c.gx, c.gy)));
        planner.Reset();
        ASSERT_TRUE(planner.Search());
        EXPECT_EQ(planner.GetPathCost(), 2.0f * steps);
        EXPECT_EQ(planner.GetPathLength(), steps + 1);
    }
}

// Start (0, 1), goal (4, 1): the middle row is dear but leads straight to
// the goal; the top row is cheap. The cheapest route goes over the top, the
// greedy one straight along.
TEST(PlanRoute, WeightsAboveOneActAsOneAndBelowZeroAsZero) {
    Grid grid{5,
              3,
              {1, 1, 1, 1, 1,  //
               1, 9, 9, 9, 1,  //
               9, 9, 9, 9, 9}};
    Cells cheapest = Plan(grid, 0, 0, 1, 4, 1);
    Cells greedy = Plan(grid, 1, 0, 1, 4, 1);
    EXPECT_EQ(cheapest, (Cells{{0, 1}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}}));
    EXPECT_EQ(greedy, (Cells{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}));
    EXPECT_EQ(Plan(grid, 0.5, 0, 1, 4, 1), cheapest);
    EXPECT_EQ(Plan(grid, -3, 0, 1, 4, 1), cheapest);
    EXPECT_EQ(Plan(grid, 2.5, 0, 1, 4, 1), greedy);
    EXPECT_EQ(Plan(grid, NAN, 0, 1, 4, 1), greedy);

    // The planner clamps a weight it is given directly in the same way.
    for (auto [weight, clamped, route] :
         {std::tuple{2.5f, 1.0f, greedy}, {-3.0f, 0.0f, cheapest}}) {
        AStarPlanner planner;
        PlannerSetup setup = SetupFor(grid, 0, 1, 4, 1);
        setup.weight = weight;
        ASSERT_TRUE(planner.Configure(setup));
        EXPECT_EQ(planner.setup.weight, clamped);
        planner.Reset();
        ASSERT_TRUE(planner.Search());
        EXPECT_EQ(PlannerRoute(planner), route) << weight;
    }
}

// Each case starts from a route array holding [3][1] = 7, 8, 9: failures of
// the set-up leave it so; a search without a route empties it.
TEST(PlanRoute, EdgeCasesOfGridsAndCoordinates) {
    enum Outcome { kUntouched, kEmptied, kRoute };
    struct Case {
        const char* name;
        Grid grid;
        double sx, sy, gx, gy;
        Outcome outcome;
        Cells route;
    };
    const Grid open3 = Uniform(3, 3);
    const Case cases[] = {
        {"start equals goal", open3, 1, 1, 1, 1, kUntouched, {}},
        {"start truncates to the same cell", open3, 1.7, 1, 1, 1.2, kUntouched, {}},
        {"start x at width", open3, 3, 0, 0, 0, kUntouched, {}},
        {"goal y negative", open3, 0, 0, 0, -1, kUntouched, {}},
        {"huge coordinate", open3, 1e12, 0, 0, 0, kUntouched, {}},
        {"infinite coordinate", open3, 0, 0, 0, -INFINITY, kUntouched, {}},
        {"one-dimensional costs", {4, 0, {1, 1, 1, 1}}, 0, 0, 3, 0, kUntouched, {}},
        {"nothing enterable", {2, 2, {0, -1, 0, -7}}, 0, 0, 1, 1, kUntouched, {}},
        {"-0.5 is column 0", open3, -0.5, 0, 1, 0, kRoute, {{0, 0}, {1, 0}}},
        {"3.9 is column 3", Uniform(5, 1), 3.9, 0, 1, 0, kRoute, {{3, 0}, {2, 0}, {1, 0}}},
        {"NaN coordinate is 0", open3, NAN, 0, 0, 1, kRoute, {{0, 0}, {0, 1}}},
        {"blocked start", {3, 1, {0, 1, 1}}, 0, 0, 2, 0, kRoute, {{0, 0}, {1, 0}, {2, 0}}},
        {"blocked goal", {3, 1, {1, 1, 0}}, 0, 0, 2, 0, kEmptied, {}},
        {"goal walled off", {3, 3, {1, 1, 1, 1, 0, 0, 1, 0, 1}}, 0, 0, 2, 2, kEmptied, {}},
        {"not-a-number cost blocks", {3, 1, {1, NAN, 1}}, 0, 0, 2, 0, kEmptied, {}},
        {"routes around a wall",
         {3, 3, {1, 0, 1, 1, 0, 1, 1, 1, 1}},
         0,
         0,
         2,
         0,
         kRoute,
         {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}}},
    };
    for (const Case& c : cases) {
        RuntimeArray<double> costs, route;
        FillArray(costs, c.grid);
        if (c.grid.height == 0) costs.AssignList(4, c.grid.costs.data());
        const double before[] = {7, 8, 9};
        route.AssignList(3, before);
        double n = PLANROUTE(costs, route, 0.5, c.sx, c.sy, c.gx, c.gy);
        switch (c.outcome) {
            case kUntouched:
                EXPECT_EQ(n, 0) << c.name;
                EXPECT_EQ(route.dim0, 3) << c.name;
                EXPECT_EQ(*route.At(2, 0, 0, 0), 9) << c.name;
                break;
            case kEmptied:
                EXPECT_EQ(n, 0) << c.name;
                EXPECT_EQ(route.dim0, 0) << c.name;
                EXPECT_EQ(route.usedDimensions, 0) << c.name;
                break;
            case kRoute:
                EXPECT_EQ(n, double(c.route.size())) << c.name;
                EXPECT_EQ(route.dim1, 2) << c.name;
                EXPECT_EQ(RouteCells(route), c.route) << c.name;
                break;
        }
    }
}

// The blocks of a small plan are kept for the next one, but no more than a
// mebibyte of them: a program that plans on grids of many sizes would
// otherwise hold on to the blocks of its largest grids for good. The store
// starts empty: blocks that the tests before left would take every slot,
// and no large block could be kept however large the bound.
TEST(PlanRoute, KeepsAtMostAMebibyteOfBlocksBetweenPlans) {
    FreeKeptStorage();
    ASSERT_EQ(KeptStorageBytes(), 0u);
    size_t most = 0;
    for (int side : {400, 20, 330, 50, 260, 90, 200, 130}) {
        Plan(Uniform(side, side), 1.0, 0, 0, side - 1, side / 2);
        most = std::max(most, KeptStorageBytes());
    }
    EXPECT_LE(most, size_t{1} << 20);
    Plan(Uniform(20, 20), 1.0, 0, 0, 19, 19);
    EXPECT_GT(KeptStorageBytes(), 0u);
}

TEST(PlanRoute, CostsAndRouteMayBeOneArray) {
    RuntimeArray<double> grid;
    FillArray(grid, Uniform(4, 4));
    EXPECT_EQ(PLANROUTE(grid, grid, 0.5, 0, 0, 3, 0), 4);
    EXPECT_EQ(RouteCells(grid), (Cells{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
}

// Random f values from a small set, so that ties are common: the nodes
// come off the tail in the order of a stable sort by f.
TEST(Planner, OpenListExpandsSmallestFirstAndEqualsInArrivalOrder) {
    std::mt19937 random(7);
    AStarPlanner planner;
    std::vector<Node> nodes(40);
    ASSERT_TRUE(planner.openList.Allocate(nodes.size()));
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].f = float(random() % 5) * 0.5f;
        ASSERT_TRUE(planner.InsertOpenNode(&nodes[i]));
    }
    std::vector<Node*> expected;
    for (Node& n : nodes) expected.push_back(&n);
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Node* a, const Node* b) { return a->f < b->f; });
    std::vector<Node*> popped;
    while (planner.openList.Size() > 0) popped.push_back(planner.openList.PopBack());
    EXPECT_EQ(popped, expected);
}

TEST(Planner, DiagonalStepsSqueezeBetweenBlockedCells) {
    Grid grid{2, 2, {1, 0, 0, 1}};
    uint32_t bits = 0x3FB504F4;
    float factor;
    std::memcpy(&factor, &bits, sizeof factor);
    struct Case {
        uint8_t allowDiagonal, sqrt2;
        float cost;  // -1: no route
    };
    // Each flag acts only when it is exactly 1.
    const Case cases[] = {
        {1, 1, factor * 2.0f}, {1, 0, 2.0f}, {1, 2, 2.0f}, {0, 1, -1.0f}, {2, 1, -1.0f},
    };
    for (const Case& c : cases) {
        AStarPlanner planner;
        PlannerSetup setup = SetupFor(grid, 0, 0, 1, 1);
        setup.allowDiagonal = c.allowDiagonal;
        setup.diagonalCostsSqrt2 = c.sqrt2;
        ASSERT_TRUE(planner.Configure(setup));
        planner.Reset();
        EXPECT_TRUE(planner.Search());
        EXPECT_EQ(planner.GetPathCost(), c.cost) << int(c.allowDiagonal) << ' ' << int(c.sqrt2);
        EXPECT_EQ(planner.GetPathLength(), c.cost < 0 ? 0 : 2);
    }
}

TEST(Planner, EverySearchNodeReturnsToThePool) {
    Grid grid = Uniform(6, 5);
    grid.costs[2 + 2 * 6] = 4;
    AStarPlanner planner;
    ASSERT_TRUE(planner.Configure(SetupFor(grid, 0, 4, 5, 0)));
    EXPECT_EQ(planner.finished, 1);
    for (int round = 0; round < 2; ++round) {
        planner.Reset();
        EXPECT_EQ(planner.finished, 0);
        ASSERT_TRUE(planner.Search());
        EXPECT_EQ(planner.finished, 1);
        EXPECT_EQ(planner.searchCalls, 1);
        EXPECT_EQ(planner.GetPathLength(), 10);
        EXPECT_EQ(planner.nodeFactory.next, planner.GetOpenCount() + planner.GetClosedCount());
        planner.Clear();
        EXPECT_EQ(planner.nodeFactory.next, 0);
        EXPECT_EQ(planner.GetOpenCount() + planner.GetClosedCount(), 0);
        EXPECT_EQ(planner.GetPathCost(), -1.0f);
    }
    // A search started without Clear hands its old nodes back first.
    planner.Reset();
    planner.Search();
    planner.Reset();
    EXPECT_EQ(planner.nodeFactory.next, 1);
}

// Pools and open lists smaller than the grid: a search that runs out of
// room says so and leaves no route; one that fits finds its route. Neither
// is made larger than the grid, where the search never needs more.
TEST(Planner, SmallPoolsEndTheSearchWithoutARoute) {
    struct Case {
        Grid grid;
        int32_t poolSize, openCapacity;
        int32_t nodes, places;  // what the pool and the open list get
        bool completes;
        int32_t length;
    };
    const Case cases[] = {
        {Uniform(10, 10), 3, 0, 3, 100, false, 0},
        {Uniform(10, 10), 0, 2, 100, 2, false, 0},
        {Uniform(10, 1), 0, 1, 10, 1, true, 10},
        {Uniform(10, 1), 10, 1, 10, 1, true, 10},
        {Uniform(10, 1), 400, 400, 10, 10, true, 10},
        // The middle cell finds the pool empty at its first neighbour, the
        // goal; the step back to the start after it must not hide that.
        {Uniform(3, 1), 2, 0, 2, 3, false, 0},
    };
    for (const Case& c : cases) {
        AStarPlanner planner;
        PlannerSetup setup = SetupFor(c.grid, 0, 0, c.grid.width - 1, c.grid.height - 1);
        setup.poolSize = c.poolSize;
        setup.openCapacity = c.openCapacity;
        ASSERT_TRUE(planner.Configure(setup));
        EXPECT_EQ(planner.nodeFactory.count, c.nodes);
        EXPECT_EQ(planner.openList.capacity, uint32_t(c.places));
        planner.Reset();
        EXPECT_EQ(planner.Search(), c.completes) << c.poolSize << ' ' << c.openCapacity;
        EXPECT_EQ(planner.GetPathLength(), c.length);
        planner.Clear();
        EXPECT_EQ(planner.nodeFactory.next, 0);
    }
}

TEST(Planner, ConfigureRejectsBadSetupsAndSearchesNothingWithoutAGrid) {
    Grid grid = Uniform(4, 4);
    AStarPlanner planner;
    planner.Reset();
    EXPECT_TRUE(planner.Search());
    EXPECT_EQ(planner.path, nullptr);

    ASSERT_TRUE(planner.Configure(SetupFor(grid, 0, 0, 3, 3)));
    PlannerSetup noMap = SetupFor(grid, 0, 0, 3, 3);
    noMap.map = nullptr;
    PlannerSetup negativePool = SetupFor(grid, 0, 0, 3, 3);
    negativePool.poolSize = -1;
    PlannerSetup tooWide = SetupFor(grid, 0, 0, 3, 3);
    tooWide.width = 1 << 16;
    tooWide.height = 1 << 16;
    for (const PlannerSetup& bad : {SetupFor(grid, 0, 0, 0, 0), SetupFor(grid, 4, 0, 0, 0),
                                    SetupFor(grid, 0, 0, 0, -1), noMap, negativePool, tooWide}) {
        EXPECT_FALSE(planner.Configure(bad));
        EXPECT_EQ(planner.setup.goalX, 3);  // the last good setup stays
    }

    // A grid with nothing to enter fails after the old grid is gone, and
    // a search then finds nothing.
    Grid blocked = Uniform(4, 4, 0.0);
    EXPECT_FALSE(planner.Configure(SetupFor(blocked, 0, 0, 3, 3)));
    EXPECT_EQ(planner.setup.width, 0);
    planner.Reset();
    EXPECT_TRUE(planner.Search());
    EXPECT_EQ(planner.path, nullptr);
}

TEST(Planner, CostsScaleToTheDearestCell) {
    struct Case {
        std::vector<double> costs;
        std::vector<float> grid;
    };
    const Case cases[] = {
        {{5, 5, 5}, {2, 2, 2}},
        {{1, 4, 0, -2}, {1.25f, 2, -1, -1}},
        {{1, 1e300, NAN}, {1, 2, -1}},   // beyond float: the dearest; NaN: blocked
        {{1e-50, 2, 1}, {-1, 2, 1.5f}},  // rounds to 0 in single precision
    };
    for (const Case& c : cases) {
        Grid grid{int32_t(c.costs.size()), 1, c.costs};
        AStarPlanner planner;
        ASSERT_TRUE(planner.Configure(SetupFor(grid, 0, 0, 1, 0)));
        EXPECT_EQ(std::vector<float>(planner.costGrid, planner.costGrid + c.costs.size()), c.grid);
        planner.ReleaseGrid();
        EXPECT_EQ(planner.costGrid, nullptr);
        EXPECT_EQ(planner.setup.width, 0);
    }
}


// The search written out plainly from its rules, slow but easy to check:
// the open list is a vector with its head at index 0, kept with f not
// increasing, a new node going before the first node whose f is not larger;
// the current node comes off the back; the open list is searched from the
// back; the closed set is a map from cell to node; a node moves only for a
// strictly smaller g. The planner must expand in exactly this order.
struct Reference {
    Cells route;  // start to goal, empty without a route
    float cost = -1.0f;
    int32_t closed = 0;
    int32_t open = 0;
    int32_t reopened = 0;  // closed nodes moved back to the open list
};

Reference ReferenceSearch(const Grid& grid, float weight, bool allowDiagonal, bool sqrt2,
                          int32_t sx, int32_t sy, int32_t gx, int32_t gy) {
    int32_t cells = grid.width * grid.height;
    std::vector<float> cost(cells);
    float top = -1.0f;
    for (int32_t i = 0; i < cells; ++i) {
        float v = static_cast<float>(grid.costs[i]);
        cost[i] = v <= 0.0f ? -1.0f : v;
        if (v > 0.0f && top < v) top = v;
    }
    for (float& c : cost)
        if (c > 0.0f) c = c / top + 1.0f;
    uint32_t factorBits = 0x3FB504F4;
    float factor = 1.0f;
    if (sqrt2) std::memcpy(&factor, &factorBits, sizeof factor);

    struct RNode {
        int32_t x, y;
        float g, f;
        int32_t parent;
    };
    std::vector<RNode> nodes{{sx, sy, 0.0f, 0.0f, -1}};
    std::vector<int32_t> open{0};
    std::map<std::pair<int32_t, int32_t>, int32_t> closed;
    Reference result;
    auto insert = [&](int32_t id) {
        size_t i = 0;
        while (i < open.size() && nodes[open[i]].f > nodes[id].f) ++i;
        open.insert(open.begin() + i, id);
    };
    auto update = [&](int32_t id, float g, int32_t parent) {
        RNode& n = nodes[id];
        float h = static_cast<float>(std::abs(gx - n.x) + std::abs(gy - n.y));
        n.g = g;
        n.parent = parent;
        n.f = g + weight * (h - g);
    };
    const int steps[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0},
                             {-1, 0},  {-1, 1}, {0, 1},  {1, 1}};
    int32_t goal = -1;
    while (!open.empty() && goal < 0) {
        int32_t current = open.back();
        open.pop_back();
        RNode here = nodes[current];
        closed[{here.x, here.y}] = current;
        if (here.x == gx && here.y == gy) {
            goal = current;
            break;
        }
        for (const auto& step : steps) {
            bool diagonal = step[0] != 0 && step[1] != 0;
            int32_t x = here.x + step[0], y = here.y + step[1];
            if ((diagonal && !allowDiagonal) || x < 0 || x >= grid.width || y < 0 ||
                y >= grid.height || cost[x + y * grid.width] == -1.0f)
                continue;
            float c = cost[x + y * grid.width];
            float newG = diagonal ? here.g + factor * c : here.g + c;
            auto shut = closed.find({x, y});
            if (shut != closed.end()) {
                if (newG < nodes[shut->second].g) {
                    int32_t id = shut->second;
                    closed.erase(shut);
                    update(id, newG, current);
                    insert(id);
                    ++result.reopened;
                }
                continue;
            }
            size_t i = open.size();
            while (i > 0 && (nodes[open[i - 1]].x != x || nodes[open[i - 1]].y != y)) --i;
            if (i > 0) {
                int32_t id = open[i - 1];
                if (newG < nodes[id].g) {
                    open.erase(open.begin() + (i - 1));
                    update(id, newG, current);
                    insert(id);
                }
                continue;
            }
            nodes.push_back({x, y, 0.0f, 0.0f, -1});
            update(static_cast<int32_t>(nodes.size()) - 1, newG, current);
            insert(static_cast<int32_t>(nodes.size()) - 1);
        }
    }
    result.closed = static_cast<int32_t>(closed.size());
    result.open = static_cast<int32_t>(open.size());
    if (goal >= 0) {
        result.cost = nodes[goal].g;
        for (int32_t id = goal; id >= 0; id = nodes[id].parent)
            result.route.insert(result.route.begin(), {nodes[id].x, nodes[id].y});
    }
    return result;
}

// Routes on an open 3 x 3 grid at weight 0.5: of the equally cheap routes,
// the one that leaves by the side visited first.
TEST(PlanRoute, UniformGridRoutesFollowTheNeighbourOrder) {
    struct Case {
        int sx, sy, gx, gy;
        Cells route;
    };
    const Case cases[] = {
        {0, 0, 2, 2, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}},
        {2, 2, 0, 0, {{2, 2}, {2, 1}, {2, 0}, {1, 0}, {0, 0}}},
        {2, 0, 0, 2, {{2, 0}, {1, 0}, {0, 0}, {0, 1}, {0, 2}}},
        {0, 2, 2, 0, {{0, 2}, {0, 1}, {0, 0}, {1, 0}, {2, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Plan(Uniform(3, 3), 0.5, c.sx, c.sy, c.gx, c.gy), c.route)
            << c.sx << ',' << c.sy << " -> " << c.gx << ',' << c.gy;
}

// Start (0, 0), goal (5, 2). At weight 0.75 the search first closes (2, 1)
// and (3, 1) coming along the bottom row, then reaches them more cheaply
// through the dear (1, 1), reopens them and keeps the cheaper way; at 0.9
// the bottom row's way stands.
TEST(PlanRoute, CheaperWaysReopenClosedCells) {
    const Grid grid{6,
                    3,
                    {1, 9, 0, 9, 1, 1,  //
                     1, 9, 1, 9, 0, 1,  //
                     1, 1, 1, 0, 0, 1}};
    const Cells overTheTop = {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1},
                              {3, 0}, {4, 0}, {5, 0}, {5, 1}, {5, 2}};
    struct Case {
        float weight;
        int32_t reopened;
        Cells route;
    };
    const Case cases[] = {
        {0.5f, 0, overTheTop},
        {0.75f, 2, overTheTop},
        {0.9f,
         0,
         {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {3, 1}, {3, 0}, {4, 0}, {5, 0}, {5, 1},
          {5, 2}}},
        {1.0f, 0, {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 1}, {3, 0}, {4, 0}, {5, 0}, {5, 1}, {5, 2}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReferenceSearch(grid, c.weight, false, true, 0, 0, 5, 2).reopened, c.reopened)
            << c.weight;
        EXPECT_EQ(Plan(grid, c.weight, 0, 0, 5, 2), c.route) << c.weight;
    }
}

// Start (0, 0), goal (4, 1), weight 0.75. The search closes (2, 1) coming
// along the bottom row, reaches it more cheaply over the top row and
// reopens it, and reaches the goal before expanding it again: it ends in
// the open list alone, and every node handed out stands in one list.
TEST(Planner, AReopenedNodeLeavesTheClosedSet) {
    const Grid grid{5,
                    2,
                    {1, 5, 6, 4, 1,  //
                     4, 9, 7, 0, 1}};
    Reference reference = ReferenceSearch(grid, 0.75f, false, true, 0, 0, 4, 1);
    ASSERT_EQ(reference.reopened, 1);
    AStarPlanner planner;
    PlannerSetup setup = SetupFor(grid, 0, 0, 4, 1);
    setup.weight = 0.75f;
    ASSERT_TRUE(planner.Configure(setup));
    planner.Reset();
    ASSERT_TRUE(planner.Search());
    EXPECT_EQ(PlannerRoute(planner), reference.route);
    ASSERT_EQ(planner.GetOpenCount(), 1);
    EXPECT_EQ(planner.openList[0]->x, 2);
    EXPECT_EQ(planner.openList[0]->y, 1);
    NodeHashCursor cursor(planner.closedSet);
    EXPECT_EQ(cursor.Find(2, 1), nullptr);
    EXPECT_EQ(planner.GetClosedCount(), reference.closed);
    EXPECT_EQ(planner.GetOpenCount() + planner.GetClosedCount(), planner.nodeFactory.next);
}

Grid RandomGrid(std::mt19937& random, int32_t maxSide) {
    Grid grid{int32_t(random() % maxSide + 1), int32_t(random() % maxSide + 1), {}};
    uint32_t blocked = random() % 40;  // percent
    uint32_t kind = random() % 4;
    for (int32_t i = 0; i < grid.width * grid.height; ++i) {
        double cost = kind == 0   ? 1.0  // one cost: ties everywhere
                      : kind == 1 ? double(random() % 2 + 1)
                      : kind == 2 ? double(random() % 9 + 1)
                                  : (random() % 10000) / 100.0 + 0.01;
        grid.costs.push_back(random() % 100 < blocked ? 0.0 : cost);
    }
    return grid;
}

// Random grids with blocked cells, costs from one value to many, routes
// through the route command (sides only) and through the planner with
// diagonal steps, at weights from uniform-cost to greedy: the same route,
// cost and numbers of open and closed nodes as the plain search above.
TEST(PlanRoute, RoutesMatchThePlainSearchCellByCell) {
    std::mt19937 random(150101);
    int reopenedSearches = 0;
    for (int trial = 0; trial < 400; ++trial) {
        Grid grid = RandomGrid(random, trial < 380 ? 24 : 60);
        int32_t sx = random() % grid.width, sy = random() % grid.height;
        int32_t gx = random() % grid.width, gy = random() % grid.height;
        if (sx == gx && sy == gy) continue;
        for (float weight : {0.0f, 0.5f, 0.75f, 1.0f}) {
            Reference side = ReferenceSearch(grid, weight, false, true, sx, sy, gx, gy);
            ASSERT_EQ(Plan(grid, weight, sx, sy, gx, gy), side.route)
                << "trial " << trial << " weight " << weight;
            reopenedSearches += side.reopened > 0;

            bool sqrt2 = random() % 2;
            Reference diagonal = ReferenceSearch(grid, weight, true, sqrt2, sx, sy, gx, gy);
            AStarPlanner planner;
            PlannerSetup setup = SetupFor(grid, sx, sy, gx, gy);
            setup.weight = weight;
            setup.allowDiagonal = 1;
            setup.diagonalCostsSqrt2 = sqrt2;
            ASSERT_TRUE(planner.Configure(setup));
            planner.Reset();
            ASSERT_TRUE(planner.Search());
            ASSERT_EQ(PlannerRoute(planner), diagonal.route)
                << "diagonal trial " << trial << " weight " << weight;
            EXPECT_EQ(planner.GetPathCost(), diagonal.cost);
            EXPECT_EQ(planner.GetClosedCount(), diagonal.closed);
            EXPECT_EQ(planner.GetOpenCount(), diagonal.open);
            reopenedSearches += diagonal.reopened > 0;

            // A second search on the same planner meets the first one's
            // nodes in the pool and in the cell index, and must take none
            // of them for its own.
            planner.Reset();
            ASSERT_TRUE(planner.Search());
            ASSERT_EQ(PlannerRoute(planner), diagonal.route)
                << "second search, trial " << trial << " weight " << weight;
            EXPECT_EQ(planner.GetClosedCount(), diagonal.closed);
            EXPECT_EQ(planner.GetOpenCount(), diagonal.open);
        }
    }
    EXPECT_GT(reopenedSearches, 0);
}

}  // namespace

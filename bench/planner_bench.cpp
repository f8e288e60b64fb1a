// The route command beside Boost.Graph's astar_search doing the same work:
// square grids of n x n cells (30% blocked, the others costing 1 to 9, a
// fixed seed), corner to corner, weight 0.5, which orders like g + h. Each
// Boost run builds its graph from the same cost array (the route command
// converts the array on every call too): a compressed sparse row graph,
// quicker here than an adjacency list, with an edge into every enterable
// neighbour of an enterable cell weighted by the step cost the planner
// gives that cell, a Manhattan heuristic, and a stop at the goal, as the
// planner stops there. Both hand back the route's cells.
//
// Peak memory: every case runs once more in a forked child, which reports
// how far its resident set rose above what it started with (the kernel's
// high-water mark VmHWM, restarted just before the work, less VmRSS then),
// in the counter "peakMB" (-1 when it cannot be measured). The cost array is
// made before the fork, so neither side counts it.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/graph/astar_search.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "planner/plan_route.h"

namespace {

// Cell (x, y) at x + y x n, as the route command reads the array.
RuntimeArray<double>& CostsOfSide(int n) {
    static std::map<int, std::unique_ptr<RuntimeArray<double>>> grids;
    std::unique_ptr<RuntimeArray<double>>& grid = grids[n];
    if (grid == nullptr) {
        grid = std::make_unique<RuntimeArray<double>>();
        grid->Dimension(n, n, 0, 0);
        std::mt19937 random(20240621);  // joins the corners at all three sizes
        for (int i = 0; i < n * n; ++i)
            grid->data[i] = random() % 100 < 30 ? 0.0 : double(random() % 9 + 1);
        grid->data[0] = grid->data[n * n - 1] = 1.0;
    }
    return *grid;
}

int PlannerRoute(RuntimeArray<double>& costs, int n, std::vector<int>* cells = nullptr) {
    RuntimeArray<double> route;
    int length = static_cast<int>(PLANROUTE(costs, route, 0.5, 0, 0, n - 1, n - 1));
    if (cells != nullptr)
        for (int i = 0; i < length; ++i)
            cells->push_back(int(*route.At(i, 0, 0, 0)) + int(*route.At(i, 1, 0, 0)) * n);
    return length;
}

// The planner's step costs: the cell's cost over the dearest, plus 1, in
// single precision; -1 for a blocked cell.
std::vector<float> StepCosts(const RuntimeArray<double>& costs, int n) {
    std::vector<float> step(size_t(n) * n);
    float top = -1.0f;
    for (size_t i = 0; i < step.size(); ++i) {
        float v = static_cast<float>(costs.data[i]);
        step[i] = v > 0.0f ? v : -1.0f;
        if (v > 0.0f && top < v) top = v;
    }
    for (float& s : step)
        if (s > 0.0f) s = s / top + 1.0f;
    return step;
}

struct EdgeCost {
    float cost;
};
using Graph = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, EdgeCost>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

struct FoundGoal {};

// Boost's own way to stop a search early: throw from the visitor.
struct StopAtGoal : boost::default_astar_visitor {
    Vertex goal;
    void examine_vertex(Vertex v, const Graph&) const {
        if (v == goal) throw FoundGoal();
    }
};

class Manhattan : public boost::astar_heuristic<Graph, float> {
  public:
    Manhattan(int n, Vertex goal) : n(n), goalX(int(goal) % n), goalY(int(goal) / n) {}
    float operator()(Vertex v) const {
        return float(std::abs(goalX - int(v) % n) + std::abs(goalY - int(v) / n));
    }

  private:
    int n, goalX, goalY;
};

// The edge lists are gone once the graph is built, as a careful user of
// Boost would have it, so they do not add to Boost's peak while it searches.
Graph GridGraph(const std::vector<float>& step, int n) {
    std::vector<std::pair<Vertex, Vertex>> edges;
    std::vector<EdgeCost> edgeCosts;
    edges.reserve(step.size() * 4);
    edgeCosts.reserve(step.size() * 4);
    const int sides[4][2] = {{0, -1}, {1, 0}, {-1, 0}, {0, 1}};
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            if (step[x + y * n] < 0.0f) continue;
            for (const auto& side : sides) {
                int nx = x + side[0], ny = y + side[1];
                if (nx < 0 || nx >= n || ny < 0 || ny >= n || step[nx + ny * n] < 0.0f) continue;
                edges.emplace_back(x + y * n, nx + ny * n);
                edgeCosts.push_back({step[nx + ny * n]});
            }
        }
    return Graph(boost::edges_are_sorted, edges.begin(), edges.end(), edgeCosts.begin(),
                 step.size());
}

int BoostRoute(const RuntimeArray<double>& costs, int n, float* cost = nullptr) {
    std::vector<float> step = StepCosts(costs, n);
    Graph graph = GridGraph(step, n);
    std::vector<Vertex> predecessor(step.size());
    std::vector<float> distance(step.size());
    Vertex start = 0, goal = step.size() - 1;
    StopAtGoal visitor;
    visitor.goal = goal;
    try {
        boost::astar_search(graph, start, Manhattan(n, goal),
                            boost::predecessor_map(predecessor.data())
                                .distance_map(distance.data())
                                .weight_map(boost::get(&EdgeCost::cost, graph))
                                .visitor(visitor));
    } catch (const FoundGoal&) {
        std::vector<Vertex> route;
        for (Vertex v = goal; v != start; v = predecessor[v]) route.push_back(v);
        route.push_back(start);
        if (cost != nullptr) *cost = distance[goal];
        return static_cast<int>(route.size());
    }
    return 0;
}

// A line "name: <kB> kB" of /proc/self/status, or -1.
long StatusKB(const char* name) {
    long kB = -1;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        size_t length = std::strlen(name);
        while (std::fgets(line, sizeof line, status) != nullptr)
            if (std::strncmp(line, name, length) == 0) kB = std::atol(line + length);
        std::fclose(status);
    }
    return kB;
}

// Runs work once in a forked child and gives the rise of the child's
// resident set at its peak above where it began, in megabytes. The child
// first hands the free memory it inherited back to the system, so that the
// work's allocations cost fresh pages, and then restarts its high-water mark
// from there.
template <class Work>
double PeakGrowthMB(Work work) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        malloc_trim(0);
        long growthKB = -1024;
        if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
            bool reset = std::fputs("5", clear) >= 0;
            if (std::fclose(clear) == 0 && reset) {
                long startKB = StatusKB("VmRSS:");
                work();
                growthKB = StatusKB("VmHWM:") - startKB;
            }
        }
        ssize_t written = write(pipeEnds[1], &growthKB, sizeof growthKB);
        _exit(written == sizeof growthKB ? 0 : 1);
    }
    close(pipeEnds[1]);
    long growthKB = -1024;
    if (child < 0 || read(pipeEnds[0], &growthKB, sizeof growthKB) != sizeof growthKB)
        growthKB = -1024;
    close(pipeEnds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return growthKB / 1024.0;
}

void PlanRoute(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    RuntimeArray<double>& costs = CostsOfSide(n);
    int cells = 0;
    for (auto _ : state) benchmark::DoNotOptimize(cells = PlannerRoute(costs, n));
    if (cells == 0) state.SkipWithError("no route");
    state.counters["cells"] = cells;
    state.counters["peakMB"] = PeakGrowthMB([&] { PlannerRoute(costs, n); });
}
BENCHMARK(PlanRoute)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

void BoostAStarSearch(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    RuntimeArray<double>& costs = CostsOfSide(n);
    int cells = 0;
    for (auto _ : state) benchmark::DoNotOptimize(cells = BoostRoute(costs, n));

    // Both must find a cheapest route: the same cost, summed in the same
    // single precision along the planner's route.
    float boostCost = -1.0f;
    BoostRoute(costs, n, &boostCost);
    std::vector<int> route;
    PlannerRoute(costs, n, &route);
    std::vector<float> step = StepCosts(costs, n);
    float plannerCost = 0.0f;
    for (size_t i = 1; i < route.size(); ++i) plannerCost += step[route[i]];
    if (cells == 0 || std::fabs(boostCost - plannerCost) > 1e-4f * plannerCost)
        state.SkipWithError("Boost and the planner disagree on the cheapest route");
    state.counters["cells"] = cells;
    state.counters["peakMB"] = PeakGrowthMB([&] { BoostRoute(costs, n); });
}
BENCHMARK(BoostAStarSearch)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

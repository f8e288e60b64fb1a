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
// Every iteration plans once in a process of its own, this program run
// again with "--plan-once SIDE N": what a program that plans once pays,
// and neither side inherits a heap the other has warmed. The child makes
// the cost array first and times the plan alone; it also reports how far
// its resident set rose above where the plan began (the kernel's
// high-water mark VmHWM, restarted just before the plan, less VmRSS then),
// in the counter "peakMB" (-1 when it cannot be measured).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/graph/astar_search.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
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

// What one plan cost its process.
struct FreshPlan {
    double seconds = -1;
    int cells = 0;
    long faults = 0;  // minor page faults: memory touched for the first time
    long peakKB = -1024;
};

// The child's side of an iteration: one route on a grid of n x n, reported
// on standard output. A route on a small grid first brings the code in, and
// the memory it used goes back to the system, so the plan timed meets a heap
// as fresh as a new process has.
int PlanOnce(bool planner, int n) {
    auto route = [planner](int side) {
        RuntimeArray<double>& costs = CostsOfSide(side);
        return planner ? PlannerRoute(costs, side) : BoostRoute(costs, side);
    };
    CostsOfSide(n);
    route(8);
    malloc_trim(0);
    long startKB = -1;
    if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
        bool reset = std::fputs("5", clear) >= 0;
        if (std::fclose(clear) == 0 && reset) startKB = StatusKB("VmRSS:");
    }
    FreshPlan plan;
    rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    auto start = std::chrono::steady_clock::now();
    plan.cells = route(n);
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    getrusage(RUSAGE_SELF, &after);
    plan.seconds = seconds.count();
    plan.faults = after.ru_minflt - before.ru_minflt;
    if (startKB >= 0) plan.peakKB = StatusKB("VmHWM:") - startKB;
    std::printf("%.9f %d %ld %ld\n", plan.seconds, plan.cells, plan.faults, plan.peakKB);
    return 0;
}

// Runs this program again as PlanOnce; seconds stays negative when the child
// fails.
FreshPlan PlanInAChild(const char* side, int n) {
    FreshPlan plan;
    std::string size = std::to_string(n);
    char* arguments[] = {const_cast<char*>("planner_bench"), const_cast<char*>("--plan-once"),
                         const_cast<char*>(side), size.data(), nullptr};
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return plan;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t child;
    bool spawned =
        posix_spawn(&child, "/proc/self/exe", &actions, nullptr, arguments, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    FILE* report = fdopen(pipeEnds[0], "r");
    if (report == nullptr) {
        close(pipeEnds[0]);
    } else {
        if (std::fscanf(report, "%lf %d %ld %ld", &plan.seconds, &plan.cells, &plan.faults,
                        &plan.peakKB) != 4)
            plan.seconds = -1;
        std::fclose(report);
    }
    int status = 1;
    if (spawned) waitpid(child, &status, 0);
    if (status != 0) plan.seconds = -1;
    return plan;
}

void TimeFreshPlans(benchmark::State& state, const char* side) {
    FreshPlan plan;
    for (auto _ : state) {
        plan = PlanInAChild(side, static_cast<int>(state.range(0)));
        if (plan.seconds < 0) return state.SkipWithError("the child failed");
        state.SetIterationTime(plan.seconds);
    }
    if (plan.cells == 0) state.SkipWithError("no route");
    state.counters["cells"] = plan.cells;
    state.counters["faults"] = plan.faults;
    state.counters["peakMB"] = plan.peakKB / 1024.0;
}

void PlanRoute(benchmark::State& state) {
    TimeFreshPlans(state, "planner");
}

void BoostAStarSearch(benchmark::State& state) {
    TimeFreshPlans(state, "boost");
    // Both must find a cheapest route: the same cost, summed in the same
    // single precision along the planner's route.
    int n = static_cast<int>(state.range(0));
    RuntimeArray<double>& costs = CostsOfSide(n);
    float boostCost = -1.0f;
    BoostRoute(costs, n, &boostCost);
    std::vector<int> route;
    PlannerRoute(costs, n, &route);
    std::vector<float> step = StepCosts(costs, n);
    float plannerCost = 0.0f;
    for (size_t i = 1; i < route.size(); ++i) plannerCost += step[route[i]];
    if (std::fabs(boostCost - plannerCost) > 1e-4f * plannerCost)
        state.SkipWithError("Boost and the planner disagree on the cheapest route");
}

// A short minimum time: each iteration costs a process start besides the
// plan it times.
BENCHMARK(PlanRoute)->Arg(50)->Arg(200)->Arg(1000)->UseManualTime()->MinTime(0.05)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BoostAStarSearch)
    ->Arg(50)
    ->Arg(200)
    ->Arg(1000)
    ->UseManualTime()
    ->MinTime(0.05)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--plan-once")
        return PlanOnce(std::string(argv[2]) == "planner", std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

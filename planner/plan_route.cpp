#include "planner/plan_route.h"

#include "frame/truncate.h"
#include "planner/planner.h"

namespace {

// The smallest even number of bits that gives the closed set at least one
// bucket per cell (up to the table's largest), so that on a square grid
// every cell has a bucket of its own and the chains stay short at any size.
int32_t HashBitsFor(int32_t width, int32_t height) {
    int64_t cells = int64_t{width} * height;
    int32_t bits = 0;
    while (bits < 24 && (int64_t{1} << bits) < cells) bits += 2;
    return bits;
}

}  // namespace

double PLANROUTE(RuntimeArray<double>& costs, RuntimeArray<double>& route, double weight,
                 double startX, double startY, double goalX, double goalY) {
    AStarPlanner planner;
    PlannerSetup setup = {};
    setup.startX = TruncateToInt(startX);
    setup.startY = TruncateToInt(startY);
    setup.goalX = TruncateToInt(goalX);
    setup.goalY = TruncateToInt(goalY);
    setup.diagonalCostsSqrt2 = 1;
    setup.allowDiagonal = 0;
    setup.hashBits = HashBitsFor(costs.dim0, costs.dim1);
    // NaN fails the first test and counts as 1, like any weight above.
    setup.weight = weight < 1.0 ? static_cast<float>(weight < 0.0 ? 0.0 : weight) : 1.0f;
    setup.width = costs.dim0;
    setup.height = costs.dim1;
    setup.map = costs.data;
    if (!planner.Configure(setup)) return 0;

    planner.Reset();
    planner.Search();
    if (planner.path == nullptr) {
        route.Dimension(0, 0, 0, 0);
        return 0;
    }
    int32_t n = planner.GetPathLength();
    route.Dimension(n, 2, 0, 0);
    int32_t row = n;
    for (const Node* node = planner.path; node != nullptr; node = node->parent) {
        --row;
        *route.At(row, 0, 0, 0) = node->x;
        *route.At(row, 1, 0, 0) = node->y;
    }
    planner.Clear();
    return n;
}

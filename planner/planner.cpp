#include "planner/planner.h"

#include <algorithm>
#include <cfloat>

namespace {

// One unit in the last place above the float nearest sqrt 2 (0x3FB504F4).
constexpr float kDiagonalFactor = 1.4142137f;

// Neighbours in the order they are visited; the order decides between
// routes of equal cost.
constexpr int8_t kSteps[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0},
                                 {-1, 0},  {-1, 1}, {0, 1},  {1, 1}};

bool Inside(int32_t v, int32_t size) {
    return v >= 0 && v < size;
}

}  // namespace

Planner::~Planner() {
    Clear();
    FreeGrid();
}

void Planner::FreeGrid() {
    GiveArray(costGrid, static_cast<size_t>(gridCells));
    GiveArray(cellNodes, static_cast<size_t>(gridCells));
    costGrid = nullptr;
    cellNodes = nullptr;
    gridCells = 0;
}

void Planner::Reset() {
    path = nullptr;
    finished = 0;
    searchCalls = 0;
}

void Planner::Clear() {
    // Every node handed out is open or closed, and the pool hands its nodes
    // out from the first: emptying the buckets of the nodes handed out
    // empties the closed set, and giving all of them back returns one node
    // per entry of each list. A walk over the closed set's buckets instead
    // would cost a grid's worth of them, however few the search filled.
    for (int32_t i = 0; i < nodeFactory.next; ++i) {
        const Node& node = nodeFactory.nodes[i];
        closedSet.buckets[closedSet.ComputeBucket(node.x, node.y)] = nullptr;
    }
    while (nodeFactory.next > 0) nodeFactory.GiveBack();
    openList.Clear();
    finished = 1;
    path = nullptr;
}

Node* Planner::NodeOfCell(int32_t x, int32_t y) const {
    uint32_t index = cellNodes[CellIndex(x, y)];
    if (index >= static_cast<uint32_t>(nodeFactory.next)) return nullptr;
    Node* node = &nodeFactory.nodes[index];
    return node->x == x && node->y == y ? node : nullptr;
}

void Planner::SetNodeOfCell(const Node* node) {
    cellNodes[CellIndex(node->x, node->y)] = static_cast<uint32_t>(node - nodeFactory.nodes);
}

void Planner::ReleaseGrid() {
    if (costGrid == nullptr) return;
    FreeGrid();
    setup = {};
    searchCalls = 0;
    path = nullptr;
}

bool Planner::Configure(const PlannerSetup& s) {
    if (!Inside(s.startX, s.width) || !Inside(s.startY, s.height) || !Inside(s.goalX, s.width) ||
        !Inside(s.goalY, s.height) || (s.startX == s.goalX && s.startY == s.goalY) ||
        s.map == nullptr || static_cast<int64_t>(s.width) * s.height > INT32_MAX ||
        s.poolSize < 0 || s.openCapacity < 0)
        return false;

    // The pool is about to be replaced: no list may keep its nodes.
    Clear();
    ReleaseGrid();
    int32_t cells = s.width * s.height;
    gridCells = cells;
    costGrid = TakeArray<float>(static_cast<size_t>(cells));
    cellNodes = TakeArray<uint32_t>(static_cast<size_t>(cells), true);
    if (costGrid == nullptr || cellNodes == nullptr) {
        FreeGrid();
        return false;
    }

    float maximum = -1.0f;
    for (int32_t i = 0; i < cells; ++i) {
        // A cost that is not a number blocks its cell, and one beyond the
        // float range counts as the largest float: either would otherwise
        // turn every step cost into NaN and the ordering into noise.
        double cost = s.map[i];
        float v = cost != cost ? 0.0f : static_cast<float>(std::min(cost, double{FLT_MAX}));
        if (v <= 0.0f) {
            costGrid[i] = -1.0f;
        } else {
            costGrid[i] = v;
            if (maximum < v) maximum = v;
        }
    }
    if (!(maximum > 0.0f)) return false;
    for (int32_t i = 0; i < cells; ++i)
        if (costGrid[i] > 0.0f) costGrid[i] = costGrid[i] / maximum + 1.0f;

    // The search holds at most one node per cell, so more is never needed.
    int32_t poolSize = s.poolSize != 0 ? std::min(s.poolSize, cells) : cells;
    int32_t places = s.openCapacity != 0 ? std::min(s.openCapacity, cells) : cells;
    if (!nodeFactory.AllocateNodes(poolSize) || !openList.Allocate(places)) return false;
    closedSet.Resize(s.hashBits);

    setup = s;
    if (setup.weight < 0.0f) setup.weight = 0.0f;
    if (setup.weight > 1.0f) setup.weight = 1.0f;
    searchCalls = 0;
    finished = 1;
    path = nullptr;
    return true;
}

int32_t Planner::GetPathLength() const {
    int32_t n = 0;
    for (const Node* node = path; node != nullptr; node = node->parent) ++n;
    return n;
}

uint32_t Planner::OpenPosition(float f) const {
    uint32_t low = 0;
    uint32_t high = openList.Size();
    while (low < high) {
        uint32_t mid = (low + high) / 2;
        if (f < openList[mid]->f)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

bool Planner::InsertOpenNode(Node* node) {
    return openList.InsertAt(OpenPosition(node->f), node);
}

void AStarPlanner::Reset() {
    // Nodes of an earlier search go back first, so the pool stays whole.
    Clear();
    Planner::Reset();
    if (setup.width == 0) return;  // no grid configured: nothing to search
    Node* start = nodeFactory.Allocate();
    if (start == nullptr) return;
    start->x = setup.startX;
    start->y = setup.startY;
    start->g = 0.0f;
    start->f = 0.0f;
    start->parent = nullptr;
    start->next = nullptr;
    openList.InsertAt(openList.Size(), start);
    SetNodeOfCell(start);
}

float AStarPlanner::OrderingValue(int32_t x, int32_t y, float g) const {
    float h = static_cast<float>(std::abs(setup.goalX - x) + std::abs(setup.goalY - y));
    float toGoal = h - g;
    float weighted = setup.weight * toGoal;
    return g + weighted;
}

bool AStarPlanner::Relax(Node* current, int32_t x, int32_t y, float newG) {
    Node* node = NodeOfCell(x, y);
    if (node == nullptr) {
        node = nodeFactory.Allocate();
        if (node == nullptr) return false;
        node->x = x;
        node->y = y;
        node->next = nullptr;
        SetNodeOfCell(node);
    } else if (!(newG < node->g)) {
        return true;
    } else if (NodeHashCursor cursor(closedSet); cursor.Find(x, y) != nullptr) {
        cursor.UnlinkCurrent();
    } else {
        // Handed out and not closed, so open: within the run of nodes that
        // share its f, which the sorted list holds together.
        uint32_t i = OpenPosition(node->f);
        while (openList[i] != node) ++i;
        openList.EraseAt(i);
    }
    node->g = newG;
    node->parent = current;
    node->f = OrderingValue(x, y, newG);
    if (InsertOpenNode(node)) return true;
    closedSet.InsertNode(node);  // every node stays in one list
    return false;
}

bool AStarPlanner::Search() {
    ++searchCalls;
    float factor = setup.diagonalCostsSqrt2 == 1 ? kDiagonalFactor : 1.0f;
    while (openList.Size() > 0) {
        Node* current = openList.PopBack();
        if (current->x == setup.goalX && current->y == setup.goalY) {
            closedSet.InsertNode(current);
            path = current;
            finished = 1;
            return true;
        }
        bool room = true;
        for (const auto& step : kSteps) {
            bool diagonal = step[0] != 0 && step[1] != 0;
            if (diagonal && setup.allowDiagonal != 1) continue;
            int32_t x = current->x + step[0];
            int32_t y = current->y + step[1];
            if (!Inside(x, setup.width) || !Inside(y, setup.height)) continue;
            float cost = CostAt(x, y);
            if (cost == -1.0f) continue;
            float newG = diagonal ? current->g + factor * cost : current->g + cost;
            room = Relax(current, x, y, newG);
            if (!room) break;
        }
        closedSet.InsertNode(current);
        // A pool or open list smaller than the grid ran out: this search
        // cannot tell whether the goal is reachable.
        if (!room) {
            finished = 1;
            return false;
        }
    }
    finished = 1;  // every reachable cell expanded: no route
    return true;
}

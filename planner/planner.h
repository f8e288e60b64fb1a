// Route planning over a grid of cells whose values are the costs of entering
// them. Planner owns the cost grid and the search containers; AStarPlanner
// runs a weighted best-first search over them, ordering open nodes by
// f = g + w x (h - g): weight 0 is a uniform-cost search, 0.5 orders like
// g + h (the cheapest route), 1 follows the distance to the goal alone.
#pragma once

#include <cstdint>

#include "planner/node_containers.h"

struct PlannerSetup {
    int32_t startX;
    int32_t startY;
    int32_t goalX;
    int32_t goalY;
    uint8_t diagonalCostsSqrt2;  // 1: a diagonal step costs sqrt 2 times the cell
    uint8_t allowDiagonal;       // 1: the search also steps diagonally
    int32_t poolSize;            // search nodes; 0 means width x height
    int32_t openCapacity;        // open list places; 0 means width x height
    int32_t hashBits;            // size exponent of the closed set
    float weight;
    int32_t width;
    int32_t height;
    const double* map;  // width x height costs, cell (x, y) at x + y x width
};

class Planner {
  public:
    uint8_t finished = 1;
    NodeFactory nodeFactory;
    PlannerSetup setup = {};  // width 0 while no grid is configured
    // -1 for a blocked cell, otherwise the step cost in (1, 2].
    float* costGrid = nullptr;
    int32_t searchCalls = 0;
    FixedDeque<Node*> openList;  // sorted by f, the largest at the head
    NodeHashTable closedSet;
    Node* path = nullptr;  // the goal node of the last route found

    Planner() = default;
    Planner(const Planner&) = delete;
    Planner& operator=(const Planner&) = delete;
    virtual ~Planner();
    virtual void Reset();
    // Runs a search to its end; path is the goal node when one was reached.
    virtual bool Search() = 0;
    // Gives every node back to the pool and empties both lists.
    virtual void Clear();

    // Builds the cost grid and sizes the containers for the setup; false
    // for a start or goal outside the grid, a start equal to the goal, a
    // grid without an enterable cell, or a lack of memory.
    bool Configure(const PlannerSetup& newSetup);
    void ReleaseGrid();

    float GetPathCost() const { return path != nullptr ? path->g : -1.0f; }
    int32_t GetPathLength() const;
    int32_t GetOpenCount() const { return static_cast<int32_t>(openList.Size()); }
    int32_t GetClosedCount() const { return closedSet.CountNodes(); }

    // Sorted insertion: after every node with a larger f and before those
    // with an equal or smaller one, so among equals the earliest is
    // expanded first. False when the open list is full.
    bool InsertOpenNode(Node* node);

  protected:
    // For every cell, the pool number of its node in this search, so that a
    // neighbour's node is found at once. An entry counts only when it names
    // a node handed out since the pool was last given back that stands on
    // the cell; such a node set the entry when it was handed out, so entries
    // left by earlier searches never count and the array is never cleared.
    // Sized with the grid.
    uint32_t* cellNodes = nullptr;
    int32_t gridCells = 0;  // of costGrid and cellNodes

    int32_t CellIndex(int32_t x, int32_t y) const { return x + y * setup.width; }
    float CostAt(int32_t x, int32_t y) const { return costGrid[CellIndex(x, y)]; }
    // The first position, counted from the head, whose node's f is not
    // larger than f: where a node with that f goes, and where the run of
    // nodes with exactly that f begins.
    uint32_t OpenPosition(float f) const;
    void FreeGrid();

    // The node of the cell (x, y) in this search, open or closed, or none.
    Node* NodeOfCell(int32_t x, int32_t y) const;
    void SetNodeOfCell(const Node* node);
};

class AStarPlanner : public Planner {
  public:
    // Starts a search with the start node alone in the open list.
    void Reset() override;
    // True when the search ran to its end, whether or not it reached the
    // goal; false when a pool or open list smaller than the grid ran out.
    bool Search() override;

  private:
    float OrderingValue(int32_t x, int32_t y, float g) const;
    // A way into the cell of (x, y) at the cost newG: a new node, or, when
    // it is cheaper, the cell's node moved from the closed set or within the
    // open list. False when the containers have no room left.
    bool Relax(Node* current, int32_t x, int32_t y, float newG);
};

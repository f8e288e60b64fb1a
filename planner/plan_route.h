// The program's route command: plans the cheapest route (for weights up to
// 0.5) between two cells of a cost grid and hands it back as cells.
#pragma once

#include "runtime/runtime_array.h"

// costs[x][y] is the cost of entering cell (x, y); 0 or less blocks it.
// Cells share a side along the route; the weight is clamped to [0, 1].
// Returns the number of cells n and DIMs route to [n][2] (x, y from the
// start to the goal), or returns 0 with route emptied when the goal cannot
// be reached. A start or goal outside the grid, a start equal to the goal,
// or a grid without an enterable cell returns 0 and leaves route as it was.
double PLANROUTE(RuntimeArray<double>& costs, RuntimeArray<double>& route, double weight,
                 double startX, double startY, double goalX, double goalY);

// Input scripts for the modal dialogs: each step holds its buttons for
// 100 ms, then lets go for long enough that the keyboard's repeat waits end
// before the next step.
#pragma once

#include <string>
#include <vector>

// The lines of the steps, the first at fromMs; steps are buttons in the
// script's names ("B", "LEFT", "A+RIGHT touch 20 30").
inline std::string StepLines(const std::vector<std::string>& steps, int fromMs) {
    std::string lines;
    for (const auto& step : steps) {
        lines += std::to_string(fromMs) + " " + step + "\n" + std::to_string(fromMs + 100) + " -\n";
        fromMs += 600;
    }
    return lines;
}

// heldAtOpen: buttons already down when the dialog opens, for 300 ms.
inline std::string DialogScript(const std::vector<std::string>& steps,
                                const std::string& heldAtOpen = "-") {
    return "0 " + heldAtOpen + "\n300 -\n" + StepLines(steps, 500);
}

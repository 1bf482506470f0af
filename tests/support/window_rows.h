#pragma once

// Every row of a list, as the window holds them.

#include <cstdint>
#include <string>
#include <vector>

// moc cannot read the window's Chinese identifiers; it needs nothing from these.
#ifndef Q_MOC_RUN
#include "window/main_window.h"
#endif

namespace vex::test {

inline std::vector<std::string> listRows(const platform::MainWindow& window, platform::List list) {
    std::vector<std::string> out;
    for (std::int64_t i = 0; i < window.listCount(list); ++i)
        out.push_back(window.listItemText(list, i));
    return out;
}

}  // namespace vex::test

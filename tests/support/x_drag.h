// tests/support/x_drag.h — files dragged by the person from another
// program's window and let go over one of this program's, through the X
// server's drag protocol: the drag source is a program of its own
// (qan_drag_source, a stand-in for the file manager) and the mouse is moved
// by another (xdotool), so the drop reaches this program as a person's drop
// from the file manager does.
#pragma once

#include "platform/module.h"
#include "tests/support/childprocess.h"
#include "tests/support/x_input.h"

#include <QGuiApplication>
#include <QPoint>
#include <QRect>
#include <QScreen>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace qantest {

// The files dragged from the stand-in's window at the screen's bottom left
// corner and let go at the point of the screen: the mouse pressed on the
// files, moved to the point and, held over it a moment, let go. What the
// drag source saw: "copy" or "move" when the drop was taken, "none" when it
// was refused; empty, with the test failed, when the drag could not be
// made.
inline std::string dragFilesByX(QPoint to, const std::vector<std::string>& files)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->geometry() : QRect(0, 0, 1280, 1024);
    std::vector<std::string> arguments{plat::moduleFolder() + "/qan_drag_source", std::to_string(room.left() + 4),
                                       std::to_string(room.bottom() - 44)};
    arguments.insert(arguments.end(), files.begin(), files.end());
    Child source(arguments, environmentWith({}));
    const std::string ready = source.waitFor("ready (-?[0-9]+ -?[0-9]+ [0-9]+ [0-9]+)", 30);
    int x = 0, y = 0, width = 0, height = 0;
    if (std::sscanf(ready.c_str(), "%d %d %d %d", &x, &y, &width, &height) != 4) {
        ADD_FAILURE() << "the drag source did not show: " << source.output();
        return {};
    }
    const auto at = [](QPoint p) { return std::to_string(p.x()) + " " + std::to_string(p.y()); };
    const QPoint from(x + width / 2, y + height / 2);
    // The press starts the drag in the source; the moves carry it over this
    // program's windows, which answer it while the events are taken in.
    if (!xdotoolWhilePumping(pointerTo(from) + "mousedown 1 sleep 0.2 mousemove --sync " + at(from + QPoint(20, -20)) +
                             " sleep 0.1 mousemove --sync " + at(to + QPoint(2, 2)) + " sleep 0.2 mousemove --sync " +
                             at(to) + " sleep 0.3 mouseup 1")) {
        ADD_FAILURE() << "xdotool could not drag";
        return {};
    }
    // The drop is answered once this program has taken it in (a form it
    // opens runs inside it).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::string ended;
    while (std::chrono::steady_clock::now() < until) {
        const std::string& said = source.output();
        if (const auto mark = said.find("ended "); mark != std::string::npos) {
            ended = said.substr(mark + 6, said.find('\n', mark) - mark - 6);
            break;
        }
        pumpFor(std::chrono::milliseconds(20));
    }
    if (ended.empty())
        ADD_FAILURE() << "the drag did not end: " << source.output();
    return ended;
}

} // namespace qantest

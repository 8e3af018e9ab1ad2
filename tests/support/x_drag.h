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

// The files taken up from the stand-in's window at the screen's bottom left
// corner and carried to a point of the screen, the mouse button still held
// there, so that a test sees what the window under them shows while a drag
// is over it; then let go there (drop), or carried back over the stand-in
// and let go there (away: the window sees the drag leave). What the drag
// source saw: "copy" or "move" when the drop was taken, "none" when it was
// refused; empty, with the test failed, when the drag could not be made.
class HeldFileDrag {
public:
    HeldFileDrag(QPoint to, const std::vector<std::string>& files)
        : source_(arguments(files), environmentWith({}))
    {
        const std::string ready = source_.waitFor("ready (-?[0-9]+ -?[0-9]+ [0-9]+ [0-9]+)", 30);
        int x = 0, y = 0, width = 0, height = 0;
        if (std::sscanf(ready.c_str(), "%d %d %d %d", &x, &y, &width, &height) != 4) {
            ADD_FAILURE() << "the drag source did not show: " << source_.output();
            return;
        }
        from_ = QPoint(x + width / 2, y + height / 2);
        // The press starts the drag in the source; the moves carry it over
        // this program's windows, which answer it while the events are
        // taken in.
        held_ = xdotoolWhilePumping(pointerTo(from_) + "mousedown 1 sleep 0.2 mousemove --sync " +
                                    at(from_ + QPoint(20, -20)) + " sleep 0.1 mousemove --sync " + at(to + QPoint(2, 2)) +
                                    " sleep 0.2 mousemove --sync " + at(to) + " sleep 0.3");
        if (!held_)
            ADD_FAILURE() << "xdotool could not drag";
    }
    ~HeldFileDrag()
    {
        if (held_)
            away();
    }
    HeldFileDrag(const HeldFileDrag&) = delete;
    HeldFileDrag& operator=(const HeldFileDrag&) = delete;

    bool held() const { return held_; }
    // Let go where it is held.
    std::string drop() { return letGo("mouseup 1"); }
    // Carried back over the stand-in's window and let go there.
    std::string away()
    {
        return letGo("mousemove --sync " + at(from_ + QPoint(0, 2)) + " sleep 0.2 mousemove --sync " + at(from_) +
                     " sleep 0.2 mouseup 1");
    }

private:
    static std::vector<std::string> arguments(const std::vector<std::string>& files)
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect room = screen ? screen->geometry() : QRect(0, 0, 1280, 1024);
        std::vector<std::string> out{plat::moduleFolder() + "/qan_drag_source", std::to_string(room.left() + 4),
                                     std::to_string(room.bottom() - 44)};
        out.insert(out.end(), files.begin(), files.end());
        return out;
    }
    static std::string at(QPoint p) { return std::to_string(p.x()) + " " + std::to_string(p.y()); }

    std::string letGo(const std::string& commands)
    {
        if (!held_)
            return {};
        held_ = false;
        if (!xdotoolWhilePumping(commands)) {
            ADD_FAILURE() << "xdotool could not let the drag go";
            return {};
        }
        // The drop is answered once this program has taken it in (a form it
        // opens runs inside it).
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::string ended;
        while (std::chrono::steady_clock::now() < until) {
            const std::string& said = source_.output();
            if (const auto mark = said.find("ended "); mark != std::string::npos) {
                ended = said.substr(mark + 6, said.find('\n', mark) - mark - 6);
                break;
            }
            pumpFor(std::chrono::milliseconds(20));
        }
        if (ended.empty())
            ADD_FAILURE() << "the drag did not end: " << source_.output();
        return ended;
    }

    Child source_;
    QPoint from_;
    bool held_ = false;
};

// The files dragged from the stand-in and let go at the point of the
// screen: the mouse pressed on the files, moved to the point and, held over
// it a moment, let go.
inline std::string dragFilesByX(QPoint to, const std::vector<std::string>& files)
{
    HeldFileDrag drag(to, files);
    return drag.drop();
}

} // namespace qantest

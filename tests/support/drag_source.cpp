// tests/support/drag_source.cpp — qan_drag_source: a stand-in for the file
// manager's window that a person drags files from, in a process of its own.
// It shows a small window at the place given and, once the mouse is pressed
// in it, offers the files (text/uri-list) to whatever window the mouse is
// let go over, through the X server's drag protocol, as a file manager does.
//
//   qan_drag_source X Y FILE...
//
// A FILE given as an address (https://...) is offered as that address.
//
// It writes "ready X Y WIDTH HEIGHT" (the window's place on the screen)
// once the window is shown, and "ended copy", "ended move" or "ended none"
// when the drag is over. It then stays, as a file manager does, so that a
// window that reads the dropped files late still gets them, until it is
// ended.

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace {

class Source final : public QLabel {
public:
    explicit Source(QList<QUrl> files) : QLabel(QStringLiteral("Files")), files_(std::move(files))
    {
        setWindowTitle(QStringLiteral("Files to drag"));
        setAlignment(Qt::AlignCenter);
        setAutoFillBackground(true);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || dragged_)
            return;
        dragged_ = true;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(files_);
        drag->setMimeData(data);
        const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
        std::printf("ended %s\n", done == Qt::CopyAction ? "copy" : done == Qt::MoveAction ? "move" : "none");
        std::fflush(stdout);
    }
    void showEvent(QShowEvent* event) override
    {
        QLabel::showEvent(event);
        // Told once the X server has the window where it is shown.
        QTimer::singleShot(200, this, [this] {
            const QPoint at = mapToGlobal(QPoint(0, 0));
            std::printf("ready %d %d %d %d\n", at.x(), at.y(), width(), height());
            std::fflush(stdout);
        });
    }

private:
    QList<QUrl> files_;
    bool dragged_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: qan_drag_source X Y FILE...\n");
        return 2;
    }
    QList<QUrl> files;
    for (int i = 3; i < argc; ++i) {
        // An address (scheme://...) is offered as it is, as a browser's link
        // dragged beside files is; anything else is a local file.
        const QString given = QString::fromLocal8Bit(argv[i]);
        files.push_back(given.contains(QStringLiteral("://")) ? QUrl(given) : QUrl::fromLocalFile(given));
    }
    Source source(files);
    source.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    source.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), 80, 40);
    source.show();
    return app.exec();
}

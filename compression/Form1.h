#pragma once

#include <QWidget>

namespace compression {

// Stands in until the window is built: an empty window of that name.
class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);
};

}  // namespace compression

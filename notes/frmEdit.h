#pragma once

#include <QWidget>

namespace notes {

// The note editor. Stands in until the editor is built: an empty window of that name.
class frmEdit : public QWidget {
    Q_OBJECT
public:
    explicit frmEdit(QWidget* parent = nullptr);

signals:
    // The close picture was clicked: the main menu comes back.
    void mainWindowRequested();
};

}  // namespace notes

#pragma once
// Stands in for a notebook viewer: notebooks are not rendered, whatever their content.
// THREADING: main thread only (a widget).
#include <memory>

#include <QWidget>

#include "browser/dataset_db.h"
#include "browser/file_db.h"

namespace sondrix::ui::viewers {

class JupyterNotebookViewer : public QWidget {
    Q_OBJECT
public:
    explicit JupyterNotebookViewer(QWidget* parent = nullptr);
};

// The notebook placeholder of the viewer dispatch; the file is never read.
QWidget* makeJupyterNotebookViewer(const QString& localPath, std::shared_ptr<browser::FileDB> file,
                                   browser::DatasetDBPtr dataset, QWidget* parent);

}  // namespace sondrix::ui::viewers

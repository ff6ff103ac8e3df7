/*
 * Shows a centred notice in place of a notebook: the factory ignores the path, file and dataset it
 * is given and returns a new widget, owned by the parent when there is one.
 */
#include "ui/viewers/notebook/jupyter_nb_converter.h"

#include <QLabel>
#include <QVBoxLayout>

namespace sondrix::ui::viewers {

JupyterNotebookViewer::JupyterNotebookViewer(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("Jupyter notebook viewer is not yet available on MacOS."));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
}

QWidget* makeJupyterNotebookViewer(const QString& /*localPath*/, std::shared_ptr<browser::FileDB> /*file*/,
                                   browser::DatasetDBPtr /*dataset*/, QWidget* parent)
{
    return new JupyterNotebookViewer(parent);
}

}  // namespace sondrix::ui::viewers

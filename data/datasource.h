#pragma once

#include <QObject>
#include <QPointer>

class Dataset;

// The binding point between one dataset and the controls that show it. The
// dataset can be replaced at any time; the controls follow.
class DataSource : public QObject
{
    Q_OBJECT

public:
    explicit DataSource(Dataset *dataset = nullptr, QObject *parent = nullptr);

    Dataset *dataset() const { return m_dataset; }
    void setDataset(Dataset *dataset);

signals:
    void datasetChanged();
    // Forwarded from the bound dataset.
    void rowsChanged();
    void rowsAboutToBeAppended(int first, int last);
    void rowsAppended();
    void valuesChanged(int row);
    void currentChanged();
    void stateChanged();

private:
    QPointer<Dataset> m_dataset;
};

/*
 * Relays the bound dataset's signals under the same names, so controls connect once and keep their
 * connections when the dataset is swapped.
 */
#include "data/datasource.h"

#include "data/dataset.h"

DataSource::DataSource(Dataset *dataset, QObject *parent)
    : QObject(parent)
{
    setDataset(dataset);
}

void DataSource::setDataset(Dataset *dataset)
{
    if (m_dataset == dataset)
        return;
    // Null too when the old dataset was destroyed, which already ended its connections; a living
    // one would keep signalling here.
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    if (dataset) {
        connect(dataset, &Dataset::rowsChanged, this, &DataSource::rowsChanged);
        connect(dataset, &Dataset::rowsAboutToBeAppended, this, &DataSource::rowsAboutToBeAppended);
        connect(dataset, &Dataset::rowsAppended, this, &DataSource::rowsAppended);
        connect(dataset, &Dataset::valuesChanged, this, &DataSource::valuesChanged);
        connect(dataset, &Dataset::currentChanged, this, &DataSource::currentChanged);
        connect(dataset, &Dataset::stateChanged, this, &DataSource::stateChanged);
    }
    // Sent last, also for null, so slots calling dataset() get the new one, already connected.
    emit datasetChanged();
}

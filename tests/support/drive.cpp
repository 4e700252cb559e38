#include "support/drive.h"

#include "admin/admin.h"
#include "admin/modifi.h"
#include "app/form.h"
#include "controls/dbgrid.h"

namespace Drive {

void openTopicsEditor(const char *categoryButton)
{
    FormBehaviour::showForm(FRMAdmin);
    click(FRMAdmin, categoryButton);
}

DBGrid *topicsList()
{
    return child<DBGrid>(FRMModifi, "DBGrid1");
}

} // namespace Drive

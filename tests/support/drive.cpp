#include "support/drive.h"

#include "admin/admin.h"
#include "admin/autoraize.h"
#include "admin/modifi.h"
#include "controls/form.h"
#include "controls/dbgrid.h"

namespace Drive {

void openTopicsEditor(const char *categoryButton)
{
    FormBehaviour::showForm(FRMAdmin);
    click(FRMAdmin, categoryButton);
}

void logIn(const QString &login, const QString &password)
{
    FormBehaviour::showForm(FRMAutoraize);
    type(FRMAutoraize, "Edit1", login);
    type(FRMAutoraize, "Edit2", password);
    click(FRMAutoraize, "BitBtn1");
}

DBGrid *topicsList()
{
    return child<DBGrid>(FRMModifi, "DBGrid1");
}

} // namespace Drive

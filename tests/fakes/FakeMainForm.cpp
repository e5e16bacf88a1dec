/*
 * Construction points MainForm at this object; destruction restores the earlier pointer.
 */
#include "fakes/FakeMainForm.h"

FakeMainForm::FakeMainForm() : savedMainForm(MainForm)
{
    MainForm = this;
}

FakeMainForm::~FakeMainForm()
{
    MainForm = savedMainForm;
}

// The window's media services: the hidden player, the open dialog and the output volume.
#include "VuUnit.h"

void TVuForm::CreateOpenDialog() {}

void TVuForm::MediaStartUp() {}

void TVuForm::MediaCleanUp() {}

void TVuForm::OpenBtnClick(QObject*) {}

void TVuForm::VolumeBarChange(QObject*) {}

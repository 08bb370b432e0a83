// Measurement set-up, run and results of the main window.
#include "main.h"

void TForm1::connectMeasurementControls() {}
void TForm1::btnStartMeasurementClick() {}
void TForm1::btnStopMeasurementClick() {}
void TForm1::chkPreScanClick() {}
void TForm1::btnReadMeasFromEEPromClick() {}
void TForm1::btnWriteMeasToEEPromClick() {}
void TForm1::OnMeasurementReady(intptr_t, intptr_t) {}
void TForm1::chkDisableGraphClick() {}
void TForm1::chkTrigModeHwClick() {}
void TForm1::chkTrigModeSwClick() {}
void TForm1::chkTrigSourceExtHwClick() {}
void TForm1::chkTrigSourceSyncClick() {}
void TForm1::chkTrigTypeEdgeClick() {}
void TForm1::chkTrigTypeLevelClick() {}

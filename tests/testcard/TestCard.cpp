#include "TestCard.h"

#include <alsa/asoundlib.h>

#include <cstdlib>

TestCard::TestCard() {
    const std::string path = std::string(snd_config_topdir()) + "/alsa.conf:" TONVALE_TESTCARD_CONF;
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    setenv("TONVALE_TESTCARD_STATE", FState.filePath("state").toLocal8Bit().constData(), 1);
}

TestCard::~TestCard() {
    unsetenv("TONVALE_TESTCARD_STATE");
}

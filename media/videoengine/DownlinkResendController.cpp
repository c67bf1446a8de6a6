#include "media/videoengine/DownlinkResendController.h"

namespace videosdk {

DownlinkResendController::DownlinkResendController(IResendVideoDataSender* connector, IRTOProvider* connectorRto,
                                                   ILastPlaySeqProvider* player)
    : mConnector(connector), mConnectorRto(connectorRto), mPlayer(player) {}
DownlinkResendController::~DownlinkResendController() = default;
void DownlinkResendController::onVideoPacket(const PPackVideoStreamData&) {}
void DownlinkResendController::onTimer() {}
void DownlinkResendController::start() {}
void DownlinkResendController::stop() {}

}  // namespace videosdk

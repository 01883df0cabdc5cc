// Label files of a Hecr scale that is not a shelf system (data types 32 to
// 35): moved as they are in 256-byte packages, every frame addressed to one
// label by its PackageNO (the task's DataID). The label design (34) goes
// out gzip-compressed and comes back either as gzip or as a framed block
// (AA BB, a 32-bit little-endian length, the bytes); a gzip design is
// inflated and its first line gets the label number as its sixth field.
// Data type 35 is read back in one package.
#pragma once

#include <cstdint>

#include "hecr/hecr_item.h"

namespace vk {

class TVKSDKHecrLabelItem : public TVKSDKHecrCustomItem {
 public:
  explicit TVKSDKHecrLabelItem(TVKSDKHecrProtocol* HecrProtocol) : TVKSDKHecrCustomItem(HecrProtocol) {}

  void Create() override;
  bool isHandled(TVKSDKUDPClientClass* UDPClient) override;
  bool GetDownSendData(int32_t Index, TVKBytes& Data) override;
  TVKSDKHecrRecvCheck SetDownRecvData(int32_t Index, const TVKBytes& Data) override;
  bool GetUpSendData(int32_t Index, TVKBytes& Data) override;
  TVKSDKHecrRecvCheck SetUpRecvData(int32_t Index, const TVKBytes& Data) override;

  static constexpr int32_t kPackageLen = 256;
  // Packages an upload asks for before it gives up on the scale's end reply.
  static constexpr int32_t kMaxUpPackages = 256;
  // Bytes an inflated design may have: more is no label design.
  static constexpr size_t kMaxDesignBytes = size_t{8} << 20;

 private:
  bool IsDesign() const;
  void CompressDesign();
  void SaveDebugGz() const;
  TVKSDKHecrRecvCheck FinishDesign(int32_t Index);

  uint16_t FCMD = 0;
  // The compressed design (download) or the bytes received (design upload).
  TVKBytes ms;
  // Set when the task cannot run (reported by isHandled before any request).
  uint32_t FPendingError = 0;
};

}  // namespace vk

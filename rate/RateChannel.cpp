#include "rate/RateChannel.h"

#include <algorithm>
#include <cmath>

#include "common/BandTable.h"
#include "common/VectorDispatch.h"
#include "rate/EdgeBalance.h"
#include "rate/RateProfile.h"

namespace zarn {

namespace {

// The share of the Block before's error that a Block's first half is taken
// to put right, and the least share of a band's energy left to mask when
// that is taken away. Most of the error lies in the half that is put right;
// measured, 0.8 did better than 0.6 or 1.0 over the bit rates. A floor of
// 0.03 graded 0.05 better than 0.1 at 64 kbit/s and the same elsewhere;
// 0.3 lost at 64.
constexpr double kCorrectedShare = 0.8;
constexpr double kLeastMasking = 0.03;

// The Block to code from the hop before and `hop`: the first half what the
// decoder still lacks of the hop before (or that hop under the window's
// rising half), the second `hop` under the falling half, or whole in the
// last Block, which no Block after completes. Plain loops, which the
// compiler vectorises for each path.
struct AimKernel {
    template <int N>
    static ZARN_ALWAYS_INLINE void run(const Sample* hop, const double* falling, const double* decodedTail,
                                       bool whatTheDecoderLacks, bool last, double* previous, double* target) {
        if (whatTheDecoderLacks) {
            for (std::size_t i = 0; i < kHop; ++i) target[i] = previous[i] - decodedTail[i];
        } else {
            for (std::size_t i = 0; i < kHop; ++i) target[i] = previous[i] * (1.0 - falling[i]);
        }
        for (std::size_t i = 0; i < kHop; ++i) previous[i] = static_cast<int>(hop[i]);
        if (last) {
            for (std::size_t i = 0; i < kHop; ++i) target[kHop + i] = previous[i];
        } else {
            for (std::size_t i = 0; i < kHop; ++i) target[kHop + i] = previous[i] * falling[i];
        }
    }
};

}  // namespace

RateChannel::RateChannel(const RateProfile& profile, Aim aim)
    : aim_(aim), bandwidth_(profile), profile_(&profile) {
    for (std::size_t i = 0; i < kHop; ++i)
        falling_[i] = 0.5 * (1.0 - std::cos(kTwoPi * static_cast<double>(kHop + i) / kBlockLength));
}

void RateChannel::setProfile(const RateProfile& profile) {
    bandwidth_ = BandwidthFollower(profile);
    profile_ = &profile;
    highBands_ = HighBandSegments();
}

void RateChannel::aim(const Sample* hop, bool last) {
    runOnVectorPath<AimKernel>(hop, static_cast<const double*>(falling_.data()),
                               static_cast<const double*>(decoded_.data() + kHop),
                               aim_ == Aim::whatTheDecoderLacks, last, previousHop_.data(), target_.data());
    fft_.forward(target_.data(), re_.data(), im_.data());
    bands_ = bandwidth_.bands();
    carrying_ = profile_->segmented && highBands_.next(hop);
    if (profile_->segmented) {
        // A Block that carries the high bands may code one band more than
        // the cut-off, at half the cost; the others code none of them.
        if (carrying_) {
            highBands_.aim(fft_, re_.data(), im_.data());
            bands_ = std::min(bands_ + 1, kBandCount);
        } else {
            bands_ = std::min(bands_, HighBandSegments::kFirstBand);
        }
    }
}

const BandWeights& RateChannel::weigh(const std::array<double, kBandCount>& errorBefore) {
    weights_.weigh(masking(errorBefore), bandWeights_);
    return bandWeights_;
}

void RateChannel::finish(double lambda, bool last, EncodedFrame& frame) {
    bandwidth_.observe(components_.energy, bandWeights_, lambda);
    // Only a Block that the next one corrects has a half to move its error
    // to.
    store(aim_ == Aim::whatTheDecoderLacks && !last, frame);
    decodeBlock();
}

std::array<double, kBandCount> RateChannel::masking(const std::array<double, kBandCount>& errorBefore) const {
    std::array<double, kBandCount> energy = components_.energy;
    if (aim_ == Aim::whatTheDecoderLacks) {
        // The first half holds the Block before's error, which this one puts
        // right and which hides nothing; high bands coded in segments are
        // not put right. Taking it away measured 0.15 better in grade at 64
        // kbit/s, 0.01 to 0.02 from 160 to 256, and the same from 112 to
        // 143; taking it away in the segments' bands too, 0.04 worse there.
        for (std::size_t band = 0; band < segmentsFrom(); ++band)
            energy[band] = std::max(energy[band] - kCorrectedShare * errorBefore[band], kLeastMasking * energy[band]);
    }
    if (carrying_) {
        for (std::size_t band = HighBandSegments::kFirstBand; band < kBandCount; ++band)
            energy[band] *= HighBandSegments::kWindowedShare;
    }
    return energy;
}

void RateChannel::store(bool feedBack, EncodedFrame& frame) {
    setSideFields(codings_, frame);
    storePart(re_.data(), codings_, Part::real, frame.re.data(), decodedRe_.data());
    if (!feedBack) {
        storePart(im_.data(), codings_, Part::imaginary, frame.im.data(), decodedIm_.data());
    } else {
        feedback_.offset(Part::imaginary, im_.data(), re_.data(), decodedRe_.data(), shifted_.data());
        keepUnmoved(im_.data());
        storePart(shifted_.data(), codings_, Part::imaginary, frame.im.data(), decodedIm_.data());
        feedback_.offset(Part::real, re_.data(), im_.data(), decodedIm_.data(), shifted_.data());
        keepUnmoved(re_.data());
        storePart(shifted_.data(), codings_, Part::real, frame.re.data(), decodedRe_.data());
    }
    // Only where the next Block puts this one's second half right does its
    // aim start and stop with a step; the high bands in segments it does not.
    if (aim_ == Aim::whatTheDecoderLacks)
        balanceEdges(re_.data(), codings_, bandWeights_, components_, segmentsFrom(), decodedRe_.data(), frame.re.data());
}

void RateChannel::keepUnmoved(const double* target) {
    // A band without a sound in it stays silent even where it is coded (to
    // keep the rate over digital silence), and a high band coded in segments
    // has no next Block to put its second half right: no neighbour's error
    // moves either.
    for (std::size_t band = 0; band < kBandCount; ++band) {
        if (!components_.holdsNothing(band) && band < segmentsFrom()) continue;
        for (std::size_t bin = kBands.first[band]; bin < kBands.end[band]; ++bin) shifted_[bin] = target[bin];
    }
}

void RateChannel::decodeBlock() {
    fft_.inverse(decodedRe_.data(), decodedIm_.data(), decoded_.data());
}

}  // namespace zarn

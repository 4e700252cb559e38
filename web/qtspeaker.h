#pragma once

class Speaker;

// The system's speech synthesizer through Qt TextToSpeech, a Russian voice
// when there is one. Part of the web library (see Speaker): its plugins load
// with the first page read aloud.
Speaker *makeQtSpeaker();

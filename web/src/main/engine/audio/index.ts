// What the pages use of the audio side: the microphone check.
export { probeMicrophone } from './recorder';

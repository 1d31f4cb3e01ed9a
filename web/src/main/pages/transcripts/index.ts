export { TranscriptsPage } from './TranscriptsPage';
